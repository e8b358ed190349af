/*
 * Writes a session as CSV, one line per record, with a header row, and writes its details as
 * item/value rows. The CSV functions share fixed-point formatting for time, seconds and dial
 * values, and each takes the decimal and separator characters from CsvFormat. WriteSessionCsv
 * streams the records through CsvLineWriter, which tracks the scan's holds and counted falls with
 * cursors that only move forward. It holds each line open until the next record's time shows which
 * markers go in its marker field.
 */
#include "overview/SessionCsv.h"

#include "overview/MarkerKinds.h"

#include <QIODevice>
#include <QStringList>
#include <algorithm>

#include "meter/MeterMath.h"
#include "overview/ExportBuffer.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSummary.h"

namespace kv {

namespace {

// Rounds toward negative infinity. For -7 / 2, C++ gives -3; the remainder -1 is not zero and the
// signs differ, so the result is -4.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// "mm:ss.fff": at most 27 bytes.
char* PutTime(char* p, int64_t ms, char decimal)
{
    if (ms < 0)
        *p++ = '-';
    // The magnitude is taken as unsigned, so the negation stays defined for every int64 value.
    // Minutes do not wrap at 60: 3725000 ms gives "62:05.000".
    const uint64_t mag = ms < 0 ? uint64_t(0) - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    p = PutInt(p, static_cast<int64_t>(mag / 60000), 2);
    *p++ = ':';
    p = PutInt(p, static_cast<int64_t>((mag / 1000) % 60), 2);
    *p++ = decimal;
    return PutInt(p, static_cast<int64_t>(mag % 1000), 3);
}

char* PutDial(char* p, int32_t reading, char decimal)
{
    // hundredths = (reading + 4995) * 100 / 10240 = (reading + 4995) * 5 / 512, exactly;
    // rounded half away from zero.
    const int64_t num = (static_cast<int64_t>(reading) + 4995) * 5;
    // Each sign is rounded on its magnitude. For reading 0: num = 24975 and (49950 + 512) / 1024 =
    // 49, which gives "0.49". For reading -5100: num = -525 and (1050 + 512) / 1024 = 1, which
    // gives "-0.01".
    const int64_t hundredths = num >= 0 ? FloorDiv(2 * num + 512, 1024) : -FloorDiv(-2 * num + 512, 1024);
    return PutFixed(p, hundredths, 2, decimal);
}

QByteArray Text(const char* begin, const char* end)
{
    return QByteArray(begin, static_cast<int>(end - begin));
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
    // Written with commas, and every comma is then swapped for the chosen separator. There are ten
    // columns, the last of them the marker field.
    QByteArray h("record,time_s,time_mm_ss,reading_counts,dial,held,link_loss,bd_fall_dial,bd_count,marker\r\n");
    h.replace(',', f.separator);
    return h;
}

QByteArray CsvTimeText(int64_t ms, char decimal)
{
    char b[32];
    return Text(b, PutTime(b, ms, decimal));
}

QByteArray CsvSecondsText(int64_t ms, char decimal)
{
    char b[32];
    return Text(b, PutFixed(b, ms, 3, decimal));
}

QByteArray CsvDialText(int32_t reading, char decimal)
{
    char b[32];
    return Text(b, PutDial(b, reading, decimal));
}

QByteArray CsvField(const QString& text, CsvFormat f)
{
    QByteArray v = text.toUtf8();
    // A leading =, +, -, @, tab or CR gets an apostrophe in front, so "-3" becomes "'-3". Quoting
    // follows, doubling any quote inside: a"b becomes "a""b".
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
    // Both cursors assume records are appended in increasing entry order and that holds and falls
    // are listed in that order too.
    size_t hold = 0;  // the hold run at or after the record (runs are in record order)
    size_t fall = 0;  // the counted fall at or after it
    float count = 0;
    // The formatted BD count carried onto every line until a counted fall changes it. The caller
    // swaps its decimal point before the first line.
    QByteArray countText = "0.0";

    // The line up to its marker field: at most kMaxLine bytes.
    static constexpr size_t kMaxLine = 200;
    void append(ExportBuffer& out, int64_t entry, const DataRecord& r)
    {
        // Skips hold runs that ended before this record. The record is held only if the next run
        // has already started.
        while (hold < ev.holds.size() && ev.holds[hold].last < entry)
            ++hold;
        const bool held = hold < ev.holds.size() && ev.holds[hold].first <= entry;
        int32_t steps = 0;
        if (fall < ev.falls.size() && ev.falls[fall].entry == entry) {
            steps = ev.falls[fall].steps;
            // The count's text is rebuilt only when the count changes.
            if (ev.falls[fall].countAfter != count) {
                count = ev.falls[fall].countAfter;
                countText = WithDecimal(BdLabelText(count).toLatin1(), f.decimal);
            }
            ++fall;
        }
        const char sep = f.separator;
        // Reserves room for the whole line before the fields are written directly into the buffer;
        // done commits what was written.
        char* p = out.room(kMaxLine);
        p = PutInt(p, entry + 1);
        *p++ = sep;
        p = PutFixed(p, r.Rec_Time, 3, f.decimal);
        *p++ = sep;
        p = PutTime(p, r.Rec_Time, f.decimal);
        *p++ = sep;
        p = PutInt(p, r.Rec_Reading);
        *p++ = sep;
        p = PutDial(p, r.Rec_Reading, f.decimal);
        *p++ = sep;
        *p++ = held ? '1' : '0';
        *p++ = sep;
        *p++ = r.Rec_Reading == 0 ? '1' : '0';
        *p++ = sep;
        // Steps times 25 written with three decimals: 2 steps gives 50, shown as "0.050", which is
        // 2/40.
        p = PutFixed(p, int64_t(steps) * 25, 3, f.decimal);  // steps / 40 dial units
        *p++ = sep;
        for (const char c : countText)  // a few bytes: BD COUNT's text
            *p++ = c;
        *p++ = sep;
        out.done(p);
    }
};

}  // namespace

bool WriteSessionCsv(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markersIn,
                     CsvFormat f, QIODevice& out, QString& error)
{
    if (!records.rewind(error))
        return false;
    // A sorted copy; the sort is stable, so markers with equal times keep the order they were
    // given in.
    std::vector<SessionMarker> markers = markersIn;
    std::stable_sort(markers.begin(), markers.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    size_t marker = 0;

    CsvLineWriter line{f, scan.events};
    QStringList notes;
    line.countText = WithDecimal(line.countText, f.decimal);
    ExportBuffer buf(out);
    const QByteArray header = SessionCsvHeader(f);
    buf.append(header.constData(), size_t(header.size()));
    // Adds the marker field only when notes exist, then ends the line with CRLF. A line with no
    // markers ends at its trailing separator.
    auto endLine = [&]() {
        if (!notes.isEmpty()) {
            const QByteArray field = CsvField(notes.join(QStringLiteral(" | ")), f);
            buf.append(field.constData(), size_t(field.size()));
        }
        char* p = buf.room(2);
        *p++ = '\r';
        *p++ = '\n';
        buf.done(p);
    };

    // A marker belongs to the reading that stood when it was set: a line is finished
    // once the next record shows which markers came before it.
    bool pending = false;
    int64_t latest = 0;
    DataRecord r;
    for (int64_t entry = 0; records.next(r); ++entry) {
        // The running maximum of the stamps, so a stamp that steps back does not move markers onto
        // an earlier line.
        latest = entry == 0 ? r.Rec_Time : std::max<int64_t>(latest, r.Rec_Time);
        QStringList early;  // markers before the first reading go to it
        // Markers strictly before this record's time belong to the line still open. On the first
        // record no line is open, so they go into early and land on this first line.
        for (; marker < markers.size() && markers[marker].timeMs < latest; ++marker)
            (pending ? notes : early) << MarkerKindNoted(markers[marker]);
        if (pending) {
            endLine();
            if (buf.failed()) {
                error = buf.error();
                return false;
            }
        }
        // After a line is ended, notes starts over from early, which is empty except on the first
        // record.
        if (!early.isEmpty() || !notes.isEmpty())
            notes = early;
        line.append(buf, entry, r);
        pending = true;
    }
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    // Markers at or after the last record's time all go on the last line. With no records, only
    // the header is written and the markers are dropped.
    if (pending) {
        for (; marker < markers.size(); ++marker)
            notes << MarkerKindNoted(markers[marker]);
        endLine();
    }
    // Write failures that happen after the last line ended are caught only by this flush.
    if (!buf.flush()) {
        error = buf.error();
        return false;
    }
    return true;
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
    // Left empty when no start is known; otherwise shown in local time.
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
