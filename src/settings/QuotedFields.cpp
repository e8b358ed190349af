// Reader and writer of the quoted-field text form.

#include "settings/QuotedFields.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "state/SessionState.h"

namespace kv {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// At least one digit must appear on either side of the point, so "5." and ".5" pass and "." and
// "+" fail. An 'E' needs at least one digit after it, so "1e" fails. The whole text must be
// consumed, so blanks make it fail and callers trim first.
bool IsNumberText(const QByteArray& t)
{
    int i = 0;
    const int n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && IsDigit(t[i]))
        ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && IsDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && IsDigit(t[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

std::optional<QuotedField> QuotedFieldReader::next()
{
    const int n = bytes_.size();
    const char* d = bytes_.constData();
    // The end of the data also counts as a line end.
    auto atLineEnd = [&](int p) { return p >= n || d[p] == '\r' || d[p] == '\n'; };
    // Consumes the separator after a field: a comma, or one line end (CRLF, CR or LF).
    auto skipSeparator = [&] {
        if (pos_ < n && d[pos_] == ',') {
            ++pos_;
        } else if (pos_ < n && d[pos_] == '\r') {
            ++pos_;
            if (pos_ < n && d[pos_] == '\n')
                ++pos_;
        } else if (pos_ < n && d[pos_] == '\n') {
            ++pos_;
        }
    };

    // Only spaces and tabs are skipped, not line ends, so an empty line reads as one empty
    // unquoted field, and "a,,b" gives a, an empty field and b.
    while (pos_ < n && (d[pos_] == ' ' || d[pos_] == '\t'))
        ++pos_;
    // Only blanks left, or nothing after the last separator, means no further field.
    if (pos_ >= n)
        return std::nullopt;

    QuotedField f;
    if (d[pos_] == '"') {
        // A quoted string runs to the next double quote; what follows up to the separator
        // is ignored.
        const int close = bytes_.indexOf('"', pos_ + 1);
        const int end = close < 0 ? n : close;
        f.text = bytes_.mid(pos_ + 1, end - pos_ - 1);
        f.quoted = true;
        pos_ = close < 0 ? n : close + 1;
        while (pos_ < n && d[pos_] != ',' && !atLineEnd(pos_))
            ++pos_;
    } else {
        const int start = pos_;
        while (pos_ < n && d[pos_] != ',' && !atLineEnd(pos_))
            ++pos_;
        // QByteArray::trimmed drops all whitespace at both ends, not only spaces and tabs.
        f.text = bytes_.mid(start, pos_ - start).trimmed();
    }
    skipSeparator();
    return f;
}

std::optional<QString> QuotedFieldReader::readString()
{
    const auto f = next();
    if (!f)
        return std::nullopt;
    return QString::fromLocal8Bit(f->text);
}

std::optional<bool> QuotedFieldReader::readBool()
{
    const auto f = next();
    // A quoted field is never a Boolean: "\"#TRUE#\"" gives nothing, and the comparison ignores
    // case.
    if (!f || f->quoted)
        return std::nullopt;
    if (f->text.compare("#TRUE#", Qt::CaseInsensitive) == 0)
        return true;
    if (f->text.compare("#FALSE#", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<double> QuotedFieldReader::readNumber()
{
    const auto f = next();
    if (!f)
        return std::nullopt;
    // Quoted numbers are accepted too; this trim removes blanks inside the quotes.
    const QByteArray text = f->text.trimmed();
    if (!IsNumberText(text))
        return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // A value too large for a double ("1E999") is rejected, not turned into infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int16_t> QuotedFieldReader::readInt16()
{
    const auto v = readNumber();
    // The first test keeps the double small enough to convert. It lets 32767.5 through, and the
    // header's half-to-even rounding makes that 32768, which the second test rejects; -32768.5
    // rounds to -32768 and is accepted.
    if (!v || *v < -32768.5 || *v > 32767.5)
        return std::nullopt;
    const int32_t r = RoundEven(*v);
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<float> QuotedFieldReader::readSingle()
{
    const auto v = readNumber();
    // A value beyond the float range is rejected rather than becoming infinity.
    if (!v || std::fabs(*v) > FLT_MAX)
        return std::nullopt;
    return static_cast<float>(*v);
}

void QuotedFieldWriter::writeString(const QString& s)
{
    bytes_ += '"' + s.toLocal8Bit() + "\"\r\n";
}

void QuotedFieldWriter::writeBool(bool b)
{
    bytes_ += b ? "#TRUE#\r\n" : "#FALSE#\r\n";
}

void QuotedFieldWriter::writeInt(long long v)
{
    bytes_ += QByteArray::number(v) + "\r\n";
}

void QuotedFieldWriter::writeSingle(float v)
{
    // The fewest decimals that read back as the same float: 10 -> "10", 10.5 -> "10.5".
    // Very large or very small values use the exponent form "1.5E+20".
    QByteArray text;
    const double d = static_cast<double>(v);
    // Zero and magnitudes in [1e-5, 1e15) use fixed decimals starting at 0; others use 'g' with 1
    // to 9 significant digits. Example: 1.5e20 fails with one digit ("2e+20") and matches with two
    // ("1.5e+20").
    const bool plain = v == 0.0f || (std::fabs(d) >= 1e-5 && std::fabs(d) < 1e15);
    for (int digits = plain ? 0 : 1; digits <= 9; ++digits) {
        text = plain ? QByteArray::number(d, 'f', digits) : QByteArray::number(d, 'g', digits);
        if (static_cast<float>(text.toDouble()) == v)
            break;
    }
    // Upper-case 'E' gives the header's stated form; the reader accepts either case.
    text.replace("e", "E");
    // Negative zero prints as "-0" and is written as "0".
    if (text == "-0")
        text = "0";
    bytes_ += text + "\r\n";
}

}  // namespace kv
