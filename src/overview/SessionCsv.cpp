#include "overview/SessionCsv.h"

#include <QIODevice>
#include <QStringList>
#include <algorithm>

#include "meter/MeterMath.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSummary.h"

namespace kv {

namespace {

// Whole numbers are written by hand: no locale, no C library formatting, so the text is
// the same on every machine.
void AppendInt(QByteArray& out, int64_t v, int minDigits = 1)
{
    char buf[24];
    int n = 0;
    const bool negative = v < 0;
    uint64_t mag = negative ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        buf[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0 || n < minDigits);
    if (negative)
        out.append('-');
    while (n > 0)
        out.append(buf[--n]);
}

// `units` / 10^decimals with exactly `decimals` decimals.
void AppendFixed(QByteArray& out, int64_t units, int decimals, char decimal)
{
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    if (units < 0)
        out.append('-');
    const uint64_t mag = units < 0 ? uint64_t(0) - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    AppendInt(out, static_cast<int64_t>(mag / uint64_t(scale)));
    out.append(decimal);
    AppendInt(out, static_cast<int64_t>(mag % uint64_t(scale)), decimals);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

void AppendTime(QByteArray& out, int64_t ms, char decimal)
{
    if (ms < 0)
        out.append('-');
    const uint64_t mag = ms < 0 ? uint64_t(0) - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    AppendInt(out, static_cast<int64_t>(mag / 60000), 2);
    out.append(':');
    AppendInt(out, static_cast<int64_t>((mag / 1000) % 60), 2);
    out.append(decimal);
    AppendInt(out, static_cast<int64_t>(mag % 1000), 3);
}

void AppendDial(QByteArray& out, int32_t reading, char decimal)
{
    // hundredths = (reading + 4995) * 100 / 10240 = (reading + 4995) * 5 / 512, exactly;
    // rounded half away from zero.
    const int64_t num = (static_cast<int64_t>(reading) + 4995) * 5;
    const int64_t hundredths = num >= 0 ? FloorDiv(2 * num + 512, 1024) : -FloorDiv(-2 * num + 512, 1024);
    AppendFixed(out, hundredths, 2, decimal);
}

QByteArray WithDecimal(QByteArray text, char decimal)
{
    if (decimal != '.')
        text.replace('.', decimal);
    return text;
}

}  // namespace

QByteArray SessionCsvHeader(CsvFormat f)
{
    QByteArray h("record,time_s,time_mm_ss,reading_counts,dial,held,link_loss,bd_fall_dial,bd_count,marker\r\n");
    h.replace(',', f.separator);
    return h;
}

QByteArray CsvTimeText(int64_t ms, char decimal)
{
    QByteArray out;
    AppendTime(out, ms, decimal);
    return out;
}

QByteArray CsvSecondsText(int64_t ms, char decimal)
{
    QByteArray out;
    AppendFixed(out, ms, 3, decimal);
    return out;
}

QByteArray CsvDialText(int32_t reading, char decimal)
{
    QByteArray out;
    AppendDial(out, reading, decimal);
    return out;
}

QByteArray CsvField(const QString& text, CsvFormat f)
{
    QByteArray v = text.toUtf8();
    if (!v.isEmpty() && QByteArray("=+-@\t\r").contains(v.front()))
        v.prepend('\'');
    if (v.contains(f.separator) || v.contains('"') || v.contains('\n') || v.contains('\r')) {
        v.replace("\"", "\"\"");
        v = '"' + v + '"';
    }
    return v;
}

namespace {

// One record's line, the marker field left to the caller.
struct CsvLineWriter {
    CsvFormat f;
    const SessionEvents& ev;
    size_t hold = 0;  // the hold run at or after the record (runs are in record order)
    size_t fall = 0;  // the counted fall at or after it
    float count = 0;
    QByteArray countText = "0.0";

    void append(QByteArray& out, int64_t entry, const DataRecord& r)
    {
        while (hold < ev.holds.size() && ev.holds[hold].last < entry)
            ++hold;
        const bool held = hold < ev.holds.size() && ev.holds[hold].first <= entry;
        int32_t steps = 0;
        if (fall < ev.falls.size() && ev.falls[fall].entry == entry) {
            steps = ev.falls[fall].steps;
            if (ev.falls[fall].countAfter != count) {
                count = ev.falls[fall].countAfter;
                countText = WithDecimal(BdLabelText(count).toLatin1(), f.decimal);
            }
            ++fall;
        }
        const char sep = f.separator;
        AppendInt(out, entry + 1);
        out.append(sep);
        AppendFixed(out, r.Rec_Time, 3, f.decimal);
        out.append(sep);
        AppendTime(out, r.Rec_Time, f.decimal);
        out.append(sep);
        AppendInt(out, r.Rec_Reading);
        out.append(sep);
        AppendDial(out, r.Rec_Reading, f.decimal);
        out.append(sep);
        out.append(held ? '1' : '0');
        out.append(sep);
        out.append(r.Rec_Reading == 0 ? '1' : '0');
        out.append(sep);
        AppendFixed(out, int64_t(steps) * 25, 3, f.decimal);  // steps / 40 dial units
        out.append(sep);
        out.append(countText);
        out.append(sep);
    }
};

QByteArray NotesField(const QStringList& notes, CsvFormat f)
{
    return notes.isEmpty() ? QByteArray() : CsvField(notes.join(QStringLiteral(" | ")), f);
}

}  // namespace

bool WriteSessionCsv(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markersIn,
                     CsvFormat f, QIODevice& out, QString& error)
{
    if (!records.rewind(error))
        return false;
    std::vector<SessionMarker> markers = markersIn;
    std::stable_sort(markers.begin(), markers.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    size_t marker = 0;

    CsvLineWriter line{f, scan.events};
    line.countText = WithDecimal(line.countText, f.decimal);
    QByteArray buf = SessionCsvHeader(f);
    buf.reserve(1 << 17);
    auto flush = [&](bool force) {
        if (buf.size() < (1 << 16) && !force)
            return true;
        if (!buf.isEmpty() && out.write(buf) != buf.size()) {
            error = out.errorString();
            return false;
        }
        buf.clear();
        return true;
    };

    // A marker belongs to the reading that stood when it was set: a line is finished
    // once the next record shows which markers came before it.
    QStringList notes;
    bool pending = false;
    int64_t latest = 0;
    DataRecord r;
    for (int64_t entry = 0; records.next(r); ++entry) {
        latest = entry == 0 ? r.Rec_Time : std::max<int64_t>(latest, r.Rec_Time);
        QStringList early;  // markers before the first reading go to it
        for (; marker < markers.size() && markers[marker].timeMs < latest; ++marker)
            (pending ? notes : early) << markers[marker].note;
        if (pending) {
            buf.append(NotesField(notes, f));
            buf.append("\r\n");
            if (!flush(false))
                return false;
        }
        notes = early;
        line.append(buf, entry, r);
        pending = true;
    }
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    if (pending) {
        for (; marker < markers.size(); ++marker)
            notes << markers[marker].note;
        buf.append(NotesField(notes, f));
        buf.append("\r\n");
    }
    return flush(true);
}

QByteArray SessionDetailsCsv(const QString& sessionName, const SessionSummary& summary, const SessionDetails& details,
                             const QDateTime& start, bool startFromRecording, CsvFormat f)
{
    QByteArray out;
    auto row = [&](const char* item, const QByteArray& value) {
        out.append(item);
        out.append(f.separator);
        out.append(value);
        out.append("\r\n");
    };
    auto text = [&](const QString& v) { return CsvField(v, f); };
    row("item", "value");
    row("session", text(sessionName));
    row("start", start.isValid() ? start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() : QByteArray());
    row("start_from", startFromRecording ? "recording" : "data file time");
    for (const SummaryItem& item : SummaryItems(summary))
        row(item.key, item.number ? WithDecimal(item.value, f.decimal) : item.value);
    row("instrument_model", text(details.instrumentModel));
    row("instrument_serial", text(details.instrumentSerial));
    row("boot_version", text(details.bootVersion));
    row("firmware_version", text(details.firmwareVersion));
    row("gain_at_start", text(details.gainAtStart));
    row("recorded_with", text(details.programVersion));
    row("exported_by", text(ExportedBy()));
    return out;
}

}  // namespace kv
