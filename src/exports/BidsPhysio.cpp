/*
 * Writes the dial as gzip-compressed BIDS physio rows and builds the JSON sidecar that describes
 * them. WriteBidsPhysio reads the session's records once from the start. At each later time stamp
 * it asks SampleRows to emit every sample stamped before it, holding the previous reading.
 * SampleRows buffers the text rows and hands them to GzipWriter in blocks. BidsSamplesFor fixes
 * the row count before writing starts.
 */
#include "exports/BidsPhysio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

#include "exports/GzipFile.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSummary.h"

namespace kv {

namespace {

// Marks a sample that has no reading; readings are counts from 0 up, so -1 cannot be one.
constexpr int32_t kNoSample = -1;
// Buffered rows go to the compressor once they reach this many bytes, which keeps memory flat for
// long sessions.
constexpr qsizetype kFlushBytes = 64 * 1024;

class SampleRows {
public:
    SampleRows(GzipWriter& gz, int64_t samples) : gz_(gz), samples_(samples) {}

    // Samples stamped before `endMs`: `reading` until `holdUntilMs`, no reading after it.
    bool fillUntil(int64_t endMs, int32_t reading, int64_t holdUntilMs)
    {
        // Stops at the fixed sample count, so a reading stamped after the session's last period
        // adds no rows.
        while (next_ < samples_ && next_ * kReadingPeriodMs < endMs) {
            append(next_ * kReadingPeriodMs < holdUntilMs ? reading : kNoSample);
            ++next_;
            if (rows_.size() >= kFlushBytes && !flush())
                return false;
        }
        return true;
    }
    bool flush()
    {
        const bool ok = gz_.write(rows_);
        rows_.clear();
        return ok;
    }
    int64_t written() const { return next_; }

private:
    void append(int32_t reading)
    {
        // A lost link (reading 0) keeps its count but has no dial value.
        if (reading == kNoSample)
            rows_ += "n/a\tn/a\n";
        else if (reading == 0)
            rows_ += "n/a\t0\n";
        else
            rows_ += QByteArray::number(DialOf(reading), 'f', 4) + '\t' + QByteArray::number(reading) + '\n';
    }

    GzipWriter& gz_;
    int64_t samples_;
    int64_t next_ = 0;
    QByteArray rows_;
};

}  // namespace

// Rounds up so that a final partial period still gets a sample: with a 20 ms period, 1001 ms gives
// (1001 + 19) / 20 = 51.
int64_t BidsSamplesFor(int64_t durationMs)
{
    return durationMs > 0 ? (durationMs + kReadingPeriodMs - 1) / kReadingPeriodMs : 0;
}

bool WriteBidsPhysio(SessionRecords& records, const SessionScan& scan, QIODevice& out, QString& error,
                     int64_t* samples)
{
    if (!records.rewind(error))
        return false;
    GzipWriter gz(out);
    SampleRows rows(gz, BidsSamplesFor(scan.summary.durationMs));
    DataRecord r;
    bool any = false;
    bool ok = gz.ok();
    int32_t value = kNoSample;
    int64_t latest = 0;
    while (ok && records.next(r)) {
        const int64_t t = r.Rec_Time;
        // Only a stamp later than the last one emits samples; a record with the same or an earlier
        // stamp just replaces the reading held, so the last record at a given time wins.
        if (!any || t > latest) {
            // The last reading stands until this one, or for one period before a gap.
            const int64_t holdUntil = !any ? 0 : (t - latest >= kGapMs ? latest + kReadingPeriodMs : t);
            // Example with a 20 ms period and no gap: 500 at 0 ms, then 700 at 45 ms. The first
            // record emits nothing (holdUntil is 0). The second fills the samples at 0, 20 and 40
            // ms with 500. The final fill gives the 60 ms sample 700 and marks the later samples
            // n/a.
            ok = rows.fillUntil(t, value, holdUntil);
            latest = t;
        }
        value = r.Rec_Reading;
        any = true;
    }
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    // For the tail, samples within one period after the last reading keep it and the rest are n/a;
    // with no records at all, every sample is n/a.
    ok = ok && rows.fillUntil(std::numeric_limits<int64_t>::max(), value, any ? latest + kReadingPeriodMs : 0)
        && rows.flush() && gz.finish();
    if (!ok) {
        error = out.errorString().isEmpty() ? QStringLiteral("the compressed samples could not be written")
                                            : out.errorString();
        return false;
    }
    if (samples)
        *samples = rows.written();
    return true;
}

QByteArray BidsPhysioJson(const SessionDetails& details, const QDateTime& start)
{
    QJsonObject o;
    o.insert(QStringLiteral("SamplingFrequency"), kBidsRate);
    o.insert(QStringLiteral("StartTime"), 0);
    o.insert(QStringLiteral("Columns"), QJsonArray{QStringLiteral("dial"), QStringLiteral("reading")});
    o.insert(QStringLiteral("dial"),
             QJsonObject{{"Description", "The dial value: (reading + 4995) / 10240; n/a where there is no reading "
                                         "or the sensor link was lost (reading 0)"},
                         {"Units", "arbitrary"}});
    o.insert(QStringLiteral("reading"),
             QJsonObject{{"Description", "The instrument's reading in counts (0 to 65535; 0: the sensor link lost); "
                                         "n/a where there is no reading"},
                         {"Units", "arbitrary"}});
    // Details that are not known are left out rather than written empty.
    auto put = [&o](const char* key, const QString& value) {
        if (!value.isEmpty())
            o.insert(QLatin1String(key), value);
    };
    put("ManufacturersModelName", details.instrumentModel);
    put("DeviceSerialNumber", details.instrumentSerial);
    put("InstrumentBootVersion", details.bootVersion);
    put("SoftwareVersions", details.firmwareVersion);
    put("GainAtStart", details.gainAtStart);
    put("RecordedWith", details.programVersion);
    o.insert(QStringLiteral("ExportedBy"), ExportedBy());
    if (start.isValid())
        o.insert(QStringLiteral("RecordingStart"), start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODateWithMs));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

}  // namespace kv
