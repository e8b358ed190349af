#include "overview/SessionEdf.h"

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

namespace kv {

namespace {

constexpr int64_t kEdfRecordMs = 1000;
constexpr short kNoReading = -32768;  // the digital value of reading 0

struct EdfAnnotation {
    int64_t onsetMs = 0;
    int64_t durationMs = -1;  // none
    QByteArray text;
};

std::vector<EdfAnnotation> CollectAnnotations(const SessionScan& scan, const std::vector<SessionMarker>& markers,
                                              int64_t fileMs)
{
    std::vector<EdfAnnotation> a;
    const SessionEvents& ev = scan.events;
    a.reserve(markers.size() + ev.holds.size() + ev.linkLosses.size() + ev.gaps.size() + ev.falls.size() + 1);
    for (const SessionMarker& m : markers)
        a.push_back({m.timeMs, -1, EdfAnnotationText(m.note)});
    for (const CountedFall& f : ev.falls)
        a.push_back({f.timeMs, -1, "BD fall (BD COUNT " + BdLabelText(f.countAfter).toLatin1() + ')'});
    for (const RecordSpan& h : ev.holds)
        a.push_back({h.startMs, h.durationMs(), "Body-motion hold"});
    for (const RecordSpan& l : ev.linkLosses)
        a.push_back({l.startMs, l.durationMs(), "Link lost"});
    for (const TimeSpan& g : ev.gaps)
        a.push_back({g.startMs, g.durationMs(), "No readings"});
    if (scan.summary.durationMs < fileMs)
        a.push_back({scan.summary.durationMs, -1, "Recording ends"});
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

// The signal, a data record at a time.
class SampleWriter {
public:
    SampleWriter(int handle, int64_t samples) : handle_(handle), samples_(samples) {}

    // Samples stamped before `endMs`: `value` until `holdUntilMs`, no reading after it.
    bool fillUntil(int64_t endMs, short value, int64_t holdUntilMs)
    {
        while (next_ < samples_ && next_ * kReadingPeriodMs < endMs) {
            block_[fill_++] = next_ * kReadingPeriodMs < holdUntilMs ? value : kNoReading;
            ++next_;
            if (fill_ == kEdfRate) {
                if (edfwrite_digital_short_samples(handle_, block_) != 0)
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
    int64_t next_ = 0;
    short block_[kEdfRate] = {};
    int fill_ = 0;
};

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

QByteArray EdfAnnotationText(const QString& note)
{
    QString clean = note;
    for (QChar& c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    clean = clean.trimmed();
    QByteArray text;
    // Whole characters (a surrogate pair is one) while they fit.
    for (int i = 0; i < clean.size();) {
        const int len = clean.at(i).isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QByteArray c = clean.mid(i, len).toUtf8();
        if (text.size() + c.size() > kEdfMaxAnnotationBytes)
            break;
        text += c;
        i += len;
    }
    text = text.trimmed();
    return text.isEmpty() ? QByteArray("Marker") : text;
}

bool WriteSessionEdf(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markers,
                     const QDateTime& start, const QString& path, QString& error, EdfWritten* written)
{
    if (!records.rewind(error))
        return false;
    const int64_t samples = EdfSamplesFor(scan.summary.durationMs);
    const int64_t dataRecords = samples / kEdfRate;
    const std::vector<EdfAnnotation> annotations = CollectAnnotations(scan, markers, dataRecords * kEdfRecordMs);

    // Written beside the target and put in its place once complete: a failed export
    // leaves no half file and an earlier file of the name as it was.
    const QFileInfo target(path);
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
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
    // One annotation fits in each data record's annotation signal.
    const int64_t perSignal = std::max<int64_t>(1, dataRecords);
    const int64_t signalsWanted = (static_cast<int64_t>(annotations.size()) + perSignal - 1) / perSignal;
    const int annotationSignals = static_cast<int>(std::clamp<int64_t>(signalsWanted, 1, 64));
    const int64_t room = annotationSignals * perSignal;

    bool ok = edf_set_samplefrequency(h, 0, kEdfRate) == 0 && edf_set_digital_minimum(h, 0, -32768) == 0
        && edf_set_digital_maximum(h, 0, 32767) == 0 && edf_set_physical_minimum(h, 0, DialOf(0)) == 0
        && edf_set_physical_maximum(h, 0, DialOf(65535)) == 0 && edf_set_label(h, 0, "Dial") == 0
        && edf_set_physical_dimension(h, 0, "dial") == 0
        && edf_set_number_of_annotation_signals(h, annotationSignals) == 0;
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

    SampleWriter signal(h, samples);
    DataRecord r;
    bool any = false;
    short value = kNoReading;
    int64_t latest = 0;
    while (ok && records.next(r)) {
        const int64_t t = r.Rec_Time;
        if (!any || t > latest) {
            // The last reading stands until this one, or for one period before a gap.
            const int64_t holdUntil = !any ? 0 : (t - latest >= kGapMs ? latest + kReadingPeriodMs : t);
            ok = signal.fillUntil(t, value, holdUntil);
            latest = t;
        }
        value = static_cast<short>(r.Rec_Reading - 32768);
        any = true;
    }
    if (ok && records.error().isEmpty())
        ok = signal.fillUntil(std::numeric_limits<int64_t>::max(), value, any ? latest + kReadingPeriodMs : 0);

    int64_t added = 0;
    for (const EdfAnnotation& a : annotations) {
        if (!ok || added >= room)
            break;
        ok = edfwrite_annotation_utf8(h, a.onsetMs * 10, a.durationMs < 0 ? -1 : a.durationMs * 10,
                                      a.text.constData())
            == 0;
        ++added;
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
    if (!ReplaceWith(tmp, path)) {
        error = QStringLiteral("%1: cannot be written (it could not take the place of the earlier file)").arg(path);
        return false;
    }
    if (written) {
        written->samples = signal.written();
        written->annotations = added;
        written->annotationsLeftOut = static_cast<int64_t>(annotations.size()) - added;
    }
    return true;
}

}  // namespace kv
