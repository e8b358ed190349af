#include "overview/SessionEdf.h"

#include "overview/MarkerKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <edflib.h>
#include <limits>

#include "meter/MeterMath.h"
#include "overview/SessionRecords.h"
#include "platform/OutputFile.h"

namespace kv {

namespace {

constexpr int64_t kEdfRecordMs = 1000;
constexpr short kNoReading = -32768;  // the digital value of reading 0
constexpr int64_t kEdfMaxAnnotationSignals = 64;

}  // namespace

std::vector<EdfAnnotation> EdfAnnotations(const SessionScan& scan, const std::vector<SessionMarker>& markers,
                                              int64_t fileMs, int64_t& notesCut)
{
    std::vector<EdfAnnotation> a;
    notesCut = 0;
    const SessionEvents& ev = scan.events;
    a.reserve(markers.size() + ev.holds.size() + ev.linkLosses.size() + ev.gaps.size() + ev.falls.size() + 1);
    for (const SessionMarker& m : markers) {
        bool cut = false;
        a.push_back({m.timeMs, m.durationMs > 0 ? m.durationMs : -1, EdfAnnotationText(MarkerKindNoted(m), &cut)});
        notesCut += cut ? 1 : 0;
    }
    for (const CountedFall& f : ev.falls)
        a.push_back({f.timeMs, -1, "BD fall (BD COUNT " + BdLabelText(f.countAfter).toLatin1() + ')'});
    for (const RecordSpan& h : ev.holds)
        a.push_back({h.startMs, h.durationMs(), "Body-motion hold"});
    for (const RecordSpan& l : ev.linkLosses)
        a.push_back({l.startMs, l.durationMs(), "Link lost"});
    // The signal holds the reading before a stretch without readings across it: such a
    // stretch is marked as one that analysis leaves out.
    for (const TimeSpan& g : ev.gaps)
        a.push_back({g.startMs, g.durationMs(), kEdfGapText});
    if (scan.summary.durationMs < fileMs)
        a.push_back({scan.summary.durationMs, fileMs - scan.summary.durationMs, kEdfEndText});
    // Nothing lies before the file's start: an event that began before sound position 0
    // (a stamp taken back by the clock) starts at 0.
    for (EdfAnnotation& e : a) {
        if (e.onsetMs < 0) {
            if (e.durationMs >= 0)
                e.durationMs = std::max<int64_t>(0, e.durationMs + e.onsetMs);
            e.onsetMs = 0;
        }
    }
    std::stable_sort(a.begin(), a.end(), [](const EdfAnnotation& x, const EdfAnnotation& y) { return x.onsetMs < y.onsetMs; });
    return a;
}

namespace {

// The signal, a data record at a time: each sample holds the reading standing at its
// time (the first reading before it came, the last one after the session's end).
class SampleWriter {
public:
    SampleWriter(int handle, int64_t samples, int perRecord) : handle_(handle), samples_(samples), perRecord_(perRecord)
    {
        block_.resize(size_t(perRecord));
    }

    // Samples stamped before `endMs` hold `value`.
    bool fillUntil(int64_t endMs, short value)
    {
        while (next_ < samples_ && next_ * kReadingPeriodMs < endMs) {
            block_[size_t(fill_++)] = value;
            ++next_;
            if (fill_ == perRecord_) {
                if (edf_blockwrite_digital_short_samples(handle_, block_.data()) != 0)
                    return false;
                fill_ = 0;
            }
        }
        return true;
    }
    int64_t written() const { return next_; }

private:
    int handle_;
    int64_t samples_;
    int perRecord_;
    int64_t next_ = 0;
    std::vector<short> block_;
    int fill_ = 0;
};

}  // namespace

int64_t EdfRecordMsFor(int64_t annotations, int64_t fileMs)
{
    for (const int64_t ms : {1000, 500, 200, 100, 40, 20}) {
        const int64_t records = fileMs / ms;
        if (annotations <= records * kEdfMaxAnnotationSignals)
            return ms;
    }
    return 0;
}

namespace {

// Copies the finished file into a FIFO or a device `path`, as it is.
bool CopyInto(const QString& from, const QString& path, QString& why)
{
    QFile in(from);
    OutputFile out(path);
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return false;
    }
    if (!out.open()) {
        why = out.errorString();
        return false;
    }
    QByteArray block;
    while (!(block = in.read(1 << 16)).isEmpty()) {
        if (out.device().write(block) != block.size()) {
            why = out.device().errorString();
            out.cancel();
            return false;
        }
    }
    if (!out.commit()) {
        why = out.errorString();
        return false;
    }
    return true;
}

// Puts the finished file in the place of `path` (an earlier file of the name goes).
bool ReplaceWith(QTemporaryFile& tmp, const QString& path)
{
#if defined(Q_OS_WIN)
    QFile::remove(path);
    return tmp.rename(path);
#else
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    tmp.setAutoRemove(false);
    return true;
#endif
}

}  // namespace

int64_t EdfSamplesFor(int64_t durationMs)
{
    const int64_t records = std::max<int64_t>(1, (durationMs + kEdfRecordMs - 1) / kEdfRecordMs);
    return records * kEdfRate;
}

QByteArray EdfAnnotationText(const QString& note, bool* cut)
{
    if (cut)
        *cut = false;
    QString clean = note;
    for (QChar& c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    clean = clean.trimmed();
    const QByteArray whole = clean.toUtf8();
    if (whole.isEmpty())
        return QByteArray("Marker");
    if (whole.size() <= kEdfMaxAnnotationBytes)
        return whole;
    // Whole characters (a surrogate pair is one) while they fit with the ellipsis that
    // says the note goes on.
    static const QByteArray ellipsis("\xe2\x80\xa6");
    QByteArray text;
    for (int i = 0; i < clean.size();) {
        const int len = clean.at(i).isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QByteArray c = clean.mid(i, len).toUtf8();
        if (text.size() + c.size() + ellipsis.size() > kEdfMaxAnnotationBytes)
            break;
        text += c;
        i += len;
    }
    if (cut)
        *cut = true;
    return text.trimmed() + ellipsis;
}

bool WriteSessionEdf(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markers,
                     const QDateTime& start, const QString& path, QString& error, EdfWritten* written)
{
    if (!records.rewind(error))
        return false;
    const int64_t samples = EdfSamplesFor(scan.summary.durationMs);
    const int64_t fileMs = samples / kEdfRate * kEdfRecordMs;
    int64_t notesCut = 0;
    const std::vector<EdfAnnotation> annotations = EdfAnnotations(scan, markers, fileMs, notesCut);
    // Every annotation is written: where a second cannot hold them, shorter data records
    // can; where none can, nothing is written.
    const int64_t recordMs = EdfRecordMsFor(static_cast<int64_t>(annotations.size()), fileMs);
    if (recordMs == 0) {
        error = QStringLiteral("%1: not written: %2 annotations are more than an EDF+ file of %3 s can hold")
                    .arg(path)
                    .arg(annotations.size())
                    .arg(fileMs / 1000);
        return false;
    }
    const int64_t dataRecords = fileMs / recordMs;
    const int perRecord = static_cast<int>(recordMs / kReadingPeriodMs);
    const int64_t signalsWanted = (static_cast<int64_t>(annotations.size()) + dataRecords - 1) / dataRecords;
    const int annotationSignals = static_cast<int>(std::clamp<int64_t>(signalsWanted, 1, kEdfMaxAnnotationSignals));

    // Written beside the target and put in its place once complete: a failed export
    // leaves no half file and an earlier file of the name as it was. A FIFO or a device
    // gets the finished file's bytes as it is (EDFlib goes back to the header at the
    // end, so the file is made in the temporary folder first).
    const QFileInfo target(path);
    const bool special = OutputFile::IsSpecial(path);
    if (special && target.isDir()) {
        error = QStringLiteral("%1: cannot be written (a folder, not a file)").arg(path);
        return false;
    }
    const QString tmpPattern = special ? QDir(QDir::tempPath()).filePath(QStringLiteral("kelvane-export.XXXXXX.edf"))
                                       : target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName()));
    QTemporaryFile tmp(tmpPattern);
    if (!tmp.open()) {
        error = QStringLiteral("%1: cannot be written (%2)").arg(path, tmp.errorString());
        return false;
    }
    tmp.close();
    const int h = edfopen_file_writeonly(QFile::encodeName(tmp.fileName()).constData(), EDFLIB_FILETYPE_EDFPLUS, 1);
    if (h < 0) {
        error = QStringLiteral("%1: cannot be written (EDFlib error %2)").arg(path).arg(h);
        return false;
    }

    bool ok = edf_set_samplefrequency(h, 0, perRecord) == 0 && edf_set_digital_minimum(h, 0, -32768) == 0
        && edf_set_digital_maximum(h, 0, 32767) == 0 && edf_set_physical_minimum(h, 0, DialOf(0)) == 0
        && edf_set_physical_maximum(h, 0, DialOf(65535)) == 0 && edf_set_label(h, 0, "Dial") == 0
        && edf_set_physical_dimension(h, 0, "dial") == 0
        && edf_set_number_of_annotation_signals(h, annotationSignals) == 0;
    if (ok && recordMs != kEdfRecordMs)
        ok = edf_set_datarecord_duration(h, static_cast<int>(recordMs * 100)) == 0;  // in 10 us
    // EDF+ dates run from 1985 to 2084; outside them (or unknown) the anonymous start.
    const QDateTime local = start.toLocalTime();
    if (ok && local.isValid() && local.date().year() >= 1985 && local.date().year() <= 2084) {
        ok = edf_set_startdatetime(h, local.date().year(), local.date().month(), local.date().day(),
                                   local.time().hour(), local.time().minute(), local.time().second())
                == 0
            && edf_set_subsecond_starttime(h, local.time().msec() * 10000) == 0;
    } else if (ok) {
        ok = edf_set_startdatetime(h, 1985, 1, 1, 0, 0, 0) == 0;
    }

    // Each reading stands until the next one, across a stretch without readings too
    // (annotated as such, never filled with the value of a lost link); the first one
    // stands from the start, the last one to the file's end.
    SampleWriter signal(h, samples, perRecord);
    DataRecord r;
    bool any = false;
    short value = kNoReading;
    int64_t latest = 0;
    while (ok && records.next(r)) {
        const int64_t t = r.Rec_Time;
        const short v = static_cast<short>(r.Rec_Reading - 32768);
        if (!any || t > latest) {
            ok = signal.fillUntil(t, any ? value : v);
            latest = t;
        }
        value = v;
        any = true;
    }
    if (ok && records.error().isEmpty())
        ok = signal.fillUntil(std::numeric_limits<int64_t>::max(), value);

    for (const EdfAnnotation& a : annotations) {
        if (!ok)
            break;
        ok = edfwrite_annotation_utf8(h, a.onsetMs * 10, a.durationMs < 0 ? -1 : a.durationMs * 10,
                                      a.text.constData())
            == 0;
    }
    const bool closed = edfclose_file(h) == 0;
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    if (!ok || !closed) {
        error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    QString why;
    if (special) {
        if (!CopyInto(tmp.fileName(), path, why)) {
            error = QStringLiteral("%1: cannot be written (%2)").arg(path, why);
            return false;
        }
    } else {
        // The access rights of the file it replaces, or those of any new file.
        const QFile::Permissions rights = target.exists() ? QFile::permissions(path) : NewFilePermissions();
        if (!QFile::setPermissions(tmp.fileName(), rights) || !ReplaceWith(tmp, path)) {
            error = QStringLiteral("%1: cannot be written (it could not take the place of the earlier file)").arg(path);
            return false;
        }
    }
    if (written) {
        written->samples = signal.written();
        written->annotations = static_cast<int64_t>(annotations.size());
        written->notesCut = notesCut;
        written->recordMs = recordMs;
    }
    return true;
}

}  // namespace kv
