/*
 * Keeps the working journal of a take's markers as one compact JSON object per line, written
 * through an unbuffered QFile. start truncates the file and writes a details line; reopen appends
 * and first cuts off a partial last line. Every append goes through appendLine. It first does any
 * cut still pending in cutFrom_, then writes the line in pieces until it is whole, and on failure
 * cuts the file back to where the line began. ReadMarkerJournal replays add lines by sorted
 * insertion and lets an all line replace the whole list.
 */
#include "markers/MarkerJournal.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "markers/MarkersFile.h"
#include "overview/MarkerKinds.h"

namespace kv {

namespace {

// Duration and kind are written only when above zero; MarkerFromJson reads them back as 0 when
// they are absent.
QJsonObject MarkerJson(const SessionMarker& m)
{
    QJsonObject o;
    o.insert(QStringLiteral("time_ms"), static_cast<qint64>(m.timeMs));
    o.insert(QStringLiteral("note"), m.note);
    if (m.durationMs > 0)
        o.insert(QStringLiteral("duration_ms"), static_cast<qint64>(m.durationMs));
    if (m.kind > 0)
        o.insert(QStringLiteral("kind"), m.kind);
    return o;
}

bool MarkerFromJson(const QJsonValue& v, SessionMarker& m)
{
    const QJsonObject o = v.toObject();
    const QJsonValue t = o.value(QStringLiteral("time_ms"));
    // An entry without a numeric time_ms is refused, and callers skip it.
    if (!t.isDouble())
        return false;
    m.timeMs = static_cast<int64_t>(t.toDouble());
    m.note = o.value(QStringLiteral("note")).toString();
    m.durationMs = std::max<int64_t>(0, static_cast<int64_t>(o.value(QStringLiteral("duration_ms")).toDouble(0)));
    const int kind = o.value(QStringLiteral("kind")).toInt(0);
    // A kind outside 0 to kMarkerKindCount is read as 0, as is a negative duration.
    m.kind = kind >= 0 && kind <= kMarkerKindCount ? kind : 0;
    return true;
}

}  // namespace

QString TakeMarkersPath(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("tmp_markers.log"));
}

bool MarkerJournal::start(const QString& path, const SessionDetails& details, QString& why)
{
    file_.close();
    cutFrom_ = -1;
    file_.setFileName(path);
    // Unbuffered, so each write goes straight to the operating system. Any cut pending for an
    // earlier file was dropped above, since this file is emptied.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        why = file_.errorString();
        return false;
    }
    return appendDetails(details, why);
}

bool MarkerJournal::reopen(const QString& path, QString& why)
{
    file_.close();
    cutFrom_ = -1;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        why = file_.errorString();
        return false;
    }
    // A line the program was writing when it died is taken off, so the file ends on a
    // whole line and the next line starts one of its own.
    QFile reader(path);
    if (file_.size() > 0 && reader.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = reader.readAll();
        if (!bytes.endsWith('\n')) {
            // The cut starts just after the last line feed, or at 0 when there is none. For bytes
            // "{...}\n{"ad" with the line feed at index 5, the file is cut back to 6 bytes.
            cutFrom_ = bytes.lastIndexOf('\n') + 1;
            return takeBackCutLine(why);
        }
    }
    return true;
}

bool MarkerJournal::takeBackCutLine(QString& why)
{
    if (cutFrom_ < 0)
        return true;
    // On failure cutFrom_ stays set, so the next appendLine tries the cut again before writing.
    if (!file_.resize(cutFrom_)) {
        why = QStringLiteral("a line cut short cannot be taken off (%1)").arg(file_.errorString());
        return false;
    }
    cutFrom_ = -1;
    return true;
}

bool MarkerJournal::appendLine(const QByteArray& json, QString& why)
{
    if (!file_.isOpen()) {
        why = QStringLiteral("the file is not open");
        return false;
    }
    // A pending cut is done first, so a new line never follows a partial one.
    if (!takeBackCutLine(why))
        return false;
    const QByteArray line = json + '\n';
    // Where this line starts: if only part of it gets written, the file is cut back to this
    // offset.
    const qint64 end = file_.size();
    // A write that runs out of room writes what fits and reports no error: the rest is
    // written again, and that write fails with the system's reason.
    for (qint64 done = 0; done < line.size();) {
        // errno is cleared so that any value found after the write belongs to this write and can
        // give the system's reason.
        errno = 0;
        const qint64 n = file_.write(line.constData() + done, line.size() - done);
        const int error = errno;
        if (n <= 0) {
            why = file_.error() != QFileDevice::NoError ? file_.errorString()
                : error != 0                            ? QString::fromLocal8Bit(std::strerror(error))
                                                        : QStringLiteral("the line could not be written whole");
            // What was written of the line is taken back: the file ends on a whole line
            // (or, should that fail now, before the next line).
            if (done > 0) {
                cutFrom_ = end;
                QString ignored;
                takeBackCutLine(ignored);
            }
            // The device error is cleared so the QFile can be written again by the next append.
            file_.unsetError();
            return false;
        }
        done += n;
    }
    return true;
}

bool MarkerJournal::appendDetails(const SessionDetails& details, QString& why)
{
    QJsonObject o;
    o.insert(QStringLiteral("details"), DetailsJson(details));
    return appendLine(QJsonDocument(o).toJson(QJsonDocument::Compact), why);
}

bool MarkerJournal::appendAdd(const SessionMarker& m, QString& why)
{
    QJsonObject o;
    o.insert(QStringLiteral("add"), MarkerJson(m));
    return appendLine(QJsonDocument(o).toJson(QJsonDocument::Compact), why);
}

bool MarkerJournal::appendAll(const std::vector<SessionMarker>& markers, QString& why)
{
    QJsonArray list;
    for (const SessionMarker& m : markers)
        list.append(MarkerJson(m));
    QJsonObject o;
    o.insert(QStringLiteral("all"), list);
    return appendLine(QJsonDocument(o).toJson(QJsonDocument::Compact), why);
}

bool ReadMarkerJournal(const QString& path, SessionExtras& out, int* lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    SessionExtras read;
    int applied = 0;
    auto later = [](int64_t t, const SessionMarker& x) { return t < x.timeMs; };
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (!line.endsWith('\n'))
            break;  // cut short: the program died while writing it
        // A line that is not a JSON object gives an empty object, which matches no key and is
        // skipped without being counted.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains(QStringLiteral("details"))) {
            read.details = DetailsFromJson(o.value(QStringLiteral("details")).toObject());
        } else if (o.contains(QStringLiteral("add"))) {
            SessionMarker m;
            if (!MarkerFromJson(o.value(QStringLiteral("add")), m))
                continue;
            // upper_bound puts an added marker after those already at its time, as
            // MarkerList::insertSorted does.
            read.markers.insert(std::upper_bound(read.markers.begin(), read.markers.end(), m.timeMs, later), m);
        } else if (o.contains(QStringLiteral("all"))) {
            std::vector<SessionMarker> all;
            for (const QJsonValue& v : o.value(QStringLiteral("all")).toArray()) {
                SessionMarker m;
                if (MarkerFromJson(v, m))
                    all.push_back(m);
            }
            // The list is taken as written, without sorting; entries that were refused are left
            // out.
            read.markers = std::move(all);
        } else {
            continue;
        }
        ++applied;
    }
    if (lines)
        *lines = applied;
    out = std::move(read);
    return true;
}

}  // namespace kv
