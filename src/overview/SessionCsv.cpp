#include "overview/SessionCsv.h"

#include <QIODevice>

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

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

}  // namespace

QByteArray SessionCsvHeader()
{
    return QByteArrayLiteral("record,time_ms,time,reading,dial,held,link_loss,bd_steps\r\n");
}

QByteArray CsvTimeText(int64_t ms)
{
    QByteArray out;
    if (ms < 0)
        out.append('-');
    const uint64_t mag = ms < 0 ? uint64_t(0) - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    AppendInt(out, static_cast<int64_t>(mag / 60000), 2);
    out.append(':');
    AppendInt(out, static_cast<int64_t>((mag / 1000) % 60), 2);
    out.append('.');
    AppendInt(out, static_cast<int64_t>(mag % 1000), 3);
    return out;
}

QByteArray CsvDialText(int32_t reading)
{
    // hundredths = (reading + 4995) * 100 / 10240 = (reading + 4995) * 5 / 512, exactly;
    // rounded half away from zero.
    const int64_t num = (static_cast<int64_t>(reading) + 4995) * 5;
    const int64_t hundredths = num >= 0 ? FloorDiv(2 * num + 512, 1024) : -FloorDiv(-2 * num + 512, 1024);
    QByteArray out;
    if (hundredths < 0)
        out.append('-');
    const int64_t mag = hundredths < 0 ? -hundredths : hundredths;
    AppendInt(out, mag / 100);
    out.append('.');
    AppendInt(out, mag % 100, 2);
    return out;
}

namespace {
void AppendLine(QByteArray& line, const SessionSeries& s, int i, int32_t steps)
{
    const size_t k = static_cast<size_t>(i);
    const uint8_t f = s.flags[k];
    AppendInt(line, SessionSeries::RecordNumber(i));
    line.append(',');
    AppendInt(line, s.timeMs[k]);
    line.append(',');
    line.append(CsvTimeText(s.timeMs[k]));
    line.append(',');
    AppendInt(line, s.reading[k]);
    line.append(',');
    line.append(CsvDialText(s.reading[k]));
    line.append((f & Held) ? ",1" : ",0");
    line.append((f & LinkLoss) ? ",1" : ",0");
    line.append(',');
    AppendInt(line, steps);
    line.append("\r\n");
}
}  // namespace

bool WriteSessionCsv(const SessionSeries& s, QIODevice& out)
{
    QByteArray buf = SessionCsvHeader();
    buf.reserve(1 << 17);
    size_t fall = 0;  // falls are in record order: walk them alongside
    for (int i = 0; i < s.size(); ++i) {
        int32_t steps = 0;
        while (fall < s.bdFalls.size() && s.bdFalls[fall].first < i)
            ++fall;
        if (fall < s.bdFalls.size() && s.bdFalls[fall].first == i)
            steps = s.bdFalls[fall].second;
        AppendLine(buf, s, i, steps);
        if (buf.size() >= (1 << 16)) {
            if (out.write(buf) != buf.size())
                return false;
            buf.clear();
        }
    }
    return buf.isEmpty() || out.write(buf) == buf.size();
}

}  // namespace kv
