/*
 * Converts a session's markers to a label track and back, and runs the command-line export.
 * LabelTrackText writes each marker as start, end and an escaped note, with "[Name] " in front for
 * a kind. ParseLabelTrack splits each line on tabs, takes off the kind prefix and only then
 * unescapes, so a plain note written "\[" never reads back as a kind. RunExportLabels checks the
 * session, refuses to overwrite the session's own files, reads the markers file, sorts the markers
 * by time and writes through WriteLabelTrack.
 */
#include "markers/LabelTrack.h"

#include <QFileInfo>
#include <QDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "markers/MarkersFile.h"
#include "overview/MarkerKinds.h"
#include "overview/SessionCheck.h"
#include "platform/OutputFile.h"

namespace kv {

// Whole seconds, a point, the milliseconds padded to three digits, then three zeros. So 5 gives
// "0.005000" and -1500 gives "-1.500000". The sign is taken off first so the remainder is never
// negative.
QByteArray LabelSecondsText(int64_t ms)
{
    const bool negative = ms < 0;
    const int64_t a = negative ? -ms : ms;
    return QByteArray(negative ? "-" : "") + QByteArray::number(static_cast<qlonglong>(a / 1000)) + '.'
        + QByteArray::number(static_cast<qlonglong>(a % 1000)).rightJustified(3, '0') + "000";
}

QString LabelEscaped(const QString& note)
{
    QString out;
    out.reserve(note.size());
    for (const QChar c : note) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

// Reverses LabelEscaped. "\t", "\n" and "\r" become the control characters, and any other
// backslashed character stands for itself, so "\\" gives "\" and "\[" gives "[". A lone backslash
// at the very end is kept as it is.
QString LabelUnescaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        switch (n.unicode()) {
        case 't': out += QLatin1Char('\t'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += n; break;  // "\\" and anything else: the character itself
        }
    }
    return out;
}

QByteArray LabelTrackText(const std::vector<SessionMarker>& markers, const MarkerKinds& kinds)
{
    QByteArray text;
    for (const SessionMarker& m : markers) {
        // A kind is "[Name] " before the note; a plain note that starts with "[" has it
        // written "\[", so it never reads back as a kind.
        QString label = LabelEscaped(m.note);
        if (m.kind > 0)
            label = QLatin1Char('[') + kinds.name(m.kind) + QStringLiteral("] ") + label;
        else if (label.startsWith(QLatin1Char('[')))
            label.prepend(QLatin1Char('\\'));
        text += LabelSecondsText(m.timeMs) + '\t' + LabelSecondsText(m.endMs()) + '\t' + label.toUtf8() + '\n';
    }
    return text;
}

bool ParseLabelTrack(const QByteArray& text, std::vector<SessionMarker>& out, QString& why, const MarkerKinds& kinds)
{
    std::vector<SessionMarker> read;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        bool ok = fields.size() == 3;
        const double start = ok ? fields.at(0).toDouble(&ok) : 0.0;
        const double end = ok ? fields.at(1).toDouble(&ok) : 0.0;
        if (!ok) {
            // i + 1 counts from one, empty lines included; out is left untouched on failure.
            why = QStringLiteral("line %1 is not start, end and text separated by tabs").arg(i + 1);
            return false;
        }
        const int64_t startMs = std::llround(start * 1000.0);
        // A region (end after start) is a marker that lasts; a point has end = start.
        QString label = QString::fromUtf8(fields.at(2));
        // The prefix is taken off before unescaping: "\[x] note" is not a "[Name] " prefix, so it
        // stays kind 0 and only afterwards becomes "[x] note".
        const int kind = TakeMarkerKindPrefix(label, kinds);
        // Duration is end minus start in whole milliseconds, never below zero. "1.5\t2.25\tx"
        // gives time 1500 and duration 750, and an end before its start gives a point.
        read.push_back(SessionMarker{startMs, LabelUnescaped(label),
                                     std::max<int64_t>(0, std::llround(end * 1000.0) - startMs), kind});
    }
    out = std::move(read);
    return true;
}

bool WriteLabelTrack(const QString& path, const std::vector<SessionMarker>& markers, QString& why)
{
    OutputFile f(path);
    if (!f.open()) {
        why = f.errorString();
        return false;
    }
    const QByteArray bytes = LabelTrackText(markers, UserMarkerKinds());
    // A write shorter than the text fails the export, and the output is cancelled instead of
    // committed.
    if (f.device().write(bytes) != bytes.size()) {
        why = f.device().errorString();
        f.cancel();
        return false;
    }
    if (!f.commit()) {
        why = f.errorString();
        return false;
    }
    return true;
}

int RunExportLabels(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err)
{
    const QFileInfo in(kvd);
    // The markers of a session only: a file that is not one is refused, as every export
    // refuses it.
    QString notSession;
    int64_t soundMs = -1;
    if (!CheckSession(kvd, soundMs, notSession, true)) {
        err << notSession << Qt::endl;
        return 1;
    }
    // completeBaseName drops only the last suffix: "/d/take.kvd" gives "/d/take", so the default
    // output is "/d/take.txt".
    const QString base = in.dir().absoluteFilePath(in.completeBaseName());
    const QString target = outOrEmpty.isEmpty() ? base + QStringLiteral(".txt") : outOrEmpty;
    const QString o = QFileInfo(target).absoluteFilePath();
    for (const char* ext : {".wav", ".kvd", ".kvm"}) {
        // The sibling ".wav", ".kvd" and ".kvm" are compared without regard to case; the session
        // path itself is compared exactly.
        if (o.compare(base + QLatin1String(ext), Qt::CaseInsensitive) == 0 || o == in.absoluteFilePath()) {
            err << QStringLiteral("%1: the export would overwrite the session's own file; name another").arg(target)
                << Qt::endl;
            return 1;
        }
    }
    SessionExtras extras;
    QString why;
    const QString kvm = MarkersFileFor(kvd);
    // Only the Bad result refuses the export; any other result goes on with extras as
    // ReadMarkersFile left it.
    if (ReadMarkersFile(kvm, extras, why) == MarkersRead::Bad) {
        err << QStringLiteral("%1: the markers file cannot be read: %2").arg(kvm, why) << Qt::endl;
        return 1;
    }
    // Stable, so markers at the same time keep the order the markers file gave them.
    std::stable_sort(extras.markers.begin(), extras.markers.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    if (!WriteLabelTrack(target, extras.markers, why)) {
        err << QStringLiteral("%1: cannot be written: %2").arg(target, why) << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Wrote %1 (%2 %3)")
               .arg(target)
               .arg(extras.markers.size())
               .arg(extras.markers.size() == 1 ? QStringLiteral("marker") : QStringLiteral("markers"))
        << Qt::endl;
    return 0;
}

}  // namespace kv
