/*
 * Loads a session's whole record series into memory and marks it as playback would. LoadSeries
 * checks the file first with a FileRecords pass, checking stamps against the sound file beside it
 * when that can be read. It then reads only the bytes before any cut and hands them to
 * SeriesFromBytes, which decodes readings and stamps, builds the running stamp tables and trace
 * range, and calls ReplaySession. ReplaySession sets per-record flags, BD falls and the summary
 * through a SessionScanner.
 */
#include "overview/SessionSeries.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "overview/SessionCheck.h"
#include "overview/SessionRecords.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"

namespace kv {

void SeriesFromBytes(const char* data, qint64 size, SessionSeries& out)
{
    out = SessionSeries{};
    out.fileBytes = size;
    out.leftoverBytes = size % kRecordLength;
    const qint64 whole = size / kRecordLength;
    // Example: 30 bytes are 2 whole records, giving 1 reading and 6 leftover bytes; under 24 bytes
    // there are none.
    const qint64 n = whole > 1 ? whole - 1 : 0;  // record 1 is not a reading
    out.reading.resize(static_cast<size_t>(n));
    out.timeMs.resize(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        const DataRecord r = DecodeRecord(data + RecordOffset(i + 2));
        out.reading[static_cast<size_t>(i)] = r.Rec_Reading;
        out.timeMs[static_cast<size_t>(i)] = r.Rec_Time;
    }
    if (n > 0) {
        const auto [lo, hi] = std::minmax_element(out.timeMs.begin(), out.timeMs.end());
        out.minTimeMs = *lo;
        out.maxTimeMs = *hi;
    }
    out.latestSoFar.resize(static_cast<size_t>(n));
    out.earliestFrom.resize(static_cast<size_t>(n));
    // latestSoFar is the largest stamp up to each entry, earliestFrom the smallest from it on:
    // stamps {0, 40, 20, 60} give {0, 40, 40, 60} and {0, 20, 20, 60}.
    for (qint64 i = 0; i < n; ++i)
        out.latestSoFar[size_t(i)] = i == 0 ? out.timeMs[0] : std::max(out.latestSoFar[size_t(i - 1)], out.timeMs[size_t(i)]);
    for (qint64 i = n - 1; i >= 0; --i)
        out.earliestFrom[size_t(i)] =
            i == n - 1 ? out.timeMs[size_t(i)] : std::min(out.earliestFrom[size_t(i + 1)], out.timeMs[size_t(i)]);
    bool any = false;
    // The trace range leaves out readings of 0 (link losses); with no others it keeps its
    // defaults.
    for (const int32_t r : out.reading) {
        if (r == 0)
            continue;
        out.traceMin = any ? std::min(out.traceMin, r) : r;
        out.traceMax = any ? std::max(out.traceMax, r) : r;
        any = true;
    }
    ReplaySession(out);
}

bool LoadSeries(const QString& path, SessionSeries& out, QString& error)
{
    out = SessionSeries{};
    // Nothing is made of a file that is not a data file, and nothing of it is held in
    // memory before its records are known to be one's: they are read a block at a time
    // first, up to the last record whose stamp can be a recording's.
    FileRecords records(path);
    int64_t soundMs = -1;
    const QString wav = SoundFileBeside(path);
    WavInfo info;
    QString wavWhy;
    // An absent or unreadable sound file leaves the length unknown (-1), and the stamps are
    // checked without it.
    if (!wav.isEmpty() && readWavFile(wav, info, wavWhy))
        soundMs = info.lengthMs();
    records.setSoundMs(soundMs);
    if (!records.rewind(error))
        return false;
    DataRecord r;
    // This pass keeps nothing; it only finds an error, or the record where the stamps end the
    // records.
    while (records.next(r)) {
    }
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    const qint64 size = records.size();
    // RecordOffset of the cut record is where that record begins, so only the records before it
    // are read.
    const qint64 keep = records.cutRecord() > 0 ? RecordOffset(records.cutRecord()) : size;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.read(keep);
    if (f.error() != QFileDevice::NoError || bytes.size() != keep) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    SeriesFromBytes(bytes.constData(), bytes.size(), out);
    // The series was built from the kept bytes alone, so the file's real size, leftover and cut
    // come back from the first pass.
    if (records.cutRecord() > 0) {
        out.fileBytes = out.summary.fileBytes = size;
        out.leftoverBytes = out.summary.leftoverBytes = size >= 2 * kRecordLength ? size % kRecordLength : 0;
        out.summary.cutAtRecord = records.cutRecord();
        out.summary.recordsLeftOut = records.recordsLeftOut();
        out.summary.cutReason = records.cutReason();
    }
    return true;
}

void ReplaySession(SessionSeries& s)
{
    const int n = s.size();
    s.flags.assign(static_cast<size_t>(n), 0);
    s.bdFalls.clear();
    for (int i = 1; i < n; ++i)
        if (s.timeMs[static_cast<size_t>(i)] < s.timeMs[static_cast<size_t>(i - 1)])
            s.flags[static_cast<size_t>(i)] |= TimeBack;
    for (int i = 0; i < n; ++i)
        if (s.reading[static_cast<size_t>(i)] == 0)
            s.flags[static_cast<size_t>(i)] |= LinkLoss;

    SessionScanner scanner;
    // Each ended feeder call marks every entry it read as Held when the hold was on, and its last
    // entry with the hold's start or a counted fall.
    scanner.onStep = [&s](const FeederStep& step) {
        if (step.held)
            for (int64_t k = step.first; k <= step.last; ++k)
                s.flags[static_cast<size_t>(k)] |= Held;
        if (step.holdStarted)
            s.flags[static_cast<size_t>(step.last)] |= HoldStart;
        if (step.bdSteps > 0) {
            s.flags[static_cast<size_t>(step.last)] |= BdFall;
            s.bdFalls.emplace_back(static_cast<int32_t>(step.last), step.bdSteps);
        }
    };
    for (int i = 0; i < n; ++i)
        scanner.add(s.reading[static_cast<size_t>(i)], s.timeMs[static_cast<size_t>(i)]);
    scanner.finish();
    s.bdCount = scanner.scan().summary.bdCount;
    s.summary = scanner.scan().summary;
    // The scanner never sees the file, so the byte figures come from the series.
    s.summary.fileBytes = s.fileBytes;
    s.summary.leftoverBytes = s.leftoverBytes;
}

QString LoadNotice(const QString& path, const SessionSeries& s)
{
    return LoadNotice(path, s.summary);
}

QString LoadNotice(const QString& path, const SessionSummary& s)
{
    const QString name = QFileInfo(path).fileName();
    // With no reading and nothing cut, only that is said; otherwise one line per problem is
    // joined, and the notice is empty when there is none.
    if (s.readings == 0 && s.recordsLeftOut == 0) {
        if (s.leftoverBytes > 0)
            return QStringLiteral("%1 holds no whole reading; %2 byte(s) at its end were left over")
                .arg(name)
                .arg(s.leftoverBytes);
        return QStringLiteral("%1 holds no readings").arg(name);
    }
    QStringList notes;
    // The cut record is itself among those left out, so 7 left out reads as "the 6 record(s) after
    // it".
    if (s.recordsLeftOut > 0)
        notes << QStringLiteral("%1: record %2 is %3, not a recording's stamp: it and the %4 record(s) after it "
                                "were left out")
                     .arg(name)
                     .arg(s.cutAtRecord)
                     .arg(s.cutReason)
                     .arg(s.recordsLeftOut - 1);
    if (s.leftoverBytes > 0)
        notes << QStringLiteral("%1 ends in a cut-off record: %2 byte(s) at its end were left over")
                     .arg(name)
                     .arg(s.leftoverBytes);
    return notes.join(QLatin1Char('\n'));
}

}  // namespace kv
