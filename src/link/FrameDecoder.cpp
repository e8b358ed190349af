/*
 * Turns the instrument's byte stream into values and builds the bytes written back.
 * FrameDecoder::feed splits incoming bytes into frames ended by a carriage return, and
 * ParseHexFrame and ScaleReading turn a frame into a meter count. ParseVersionLine and
 * CollectVersionLine read model, serial number and versions from the reply, and the command
 * functions build the gain and transparent-mode writes. Frames and version lines keep only the
 * characters IsCollected accepts.
 */
#include "link/FrameDecoder.h"

#include <cmath>

#include "state/SessionState.h"

namespace kv {

bool FrameDecoder::feed(unsigned char c)
{
    // A carriage return hands over the text and overflow flag and starts the next frame afresh;
    // two carriage returns in a row give an empty frame.
    if (c == static_cast<unsigned char>(kCR)) {
        frame_ = text_;
        frameOverflow_ = overflow_;
        text_.clear();
        overflow_ = false;
        return true;
    }
    if (!IsCollected(c))
        return false;
    // Characters past kMaxText are dropped, but the frame is flagged: a 20-character frame keeps
    // 16 and reports frameOverflowed.
    if (text_.size() >= kMaxText)
        overflow_ = true;
    else
        text_.append(static_cast<char>(c));
    return false;
}

void FrameDecoder::clear()
{
    text_.clear();
    overflow_ = false;
}

std::optional<int32_t> ParseHexFrame(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int64_t v = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else
            return std::nullopt;
        v = v * 16 + d;
        // Checked after each digit, so v never grows past one digit beyond the limit; "80000000"
        // is refused on its last digit.
        if (v > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<int32_t>(v);
}

int32_t ScaleReading(int32_t raw, int model, bool sensorRemote)
{
    if (model == 3 && !sensorRemote)
        return raw;
    // For example, a raw 1000 from any other setup becomes 937.26, shown as 937.
    return RoundEven(static_cast<double>(raw) * 0.93726);
}

int64_t SecondDifference(int32_t oldest, int32_t middle, int32_t newest)
{
    // Widening to 64 bits keeps the sum from overflowing; readings 10, 12, 20 give 20 - 24 + 10 =
    // 6.
    return static_cast<int64_t>(newest) - 2 * static_cast<int64_t>(middle) + oldest;
}

VersionInfo ParseVersionLine(const QByteArray& collected)
{
    VersionInfo v;
    if (!collected.startsWith("V,KV"))
        return v;
    v.valid = true;
    // Dropping "V," makes the serial start at rest's index 0; "V,KV3A12,1.2,3.04" gives model 3,
    // serial "KV3A12", boot "1.2", firmware "3.04".
    const QString rest = QString::fromLatin1(collected.mid(2));
    // The third character of the serial number is the model digit.
    const QChar m = rest.size() > 2 ? rest.at(2) : QChar();
    v.modelIsDigit = m >= QLatin1Char('0') && m <= QLatin1Char('9');
    v.model = v.modelIsDigit ? m.unicode() - '0' : 0;
    QString after;
    const int c1 = rest.indexOf(QLatin1Char(','));
    if (c1 >= 0) {
        v.serial = rest.left(c1);
        after = rest.mid(c1 + 1);
    }
    const int c2 = after.indexOf(QLatin1Char(','));
    if (c2 >= 0) {
        v.boot = after.left(c2);
        v.firmware = after.mid(c2 + 1);
    }
    return v;
}

QByteArray CollectVersionLine(const QByteArray& raw)
{
    QByteArray out;
    for (char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == static_cast<unsigned char>(kCR))
            break;
        if (IsCollected(c))
            out.append(ch);
    }
    return out;
}

QByteArray Gain_Command(float gain)
{
    const int g = GainPosition(gain);
    QByteArray out("G");
    // Position 5 becomes "G05".
    out += QByteArray::number(g).rightJustified(2, '0');
    out += kCR;
    return out;
}

QByteArray Transparent_Mode_Byte(int index)
{
    switch (index) {
    case 0:
        return QByteArray(1, static_cast<char>('B' + 128));  // 0xC2
    case 1:
        return QByteArray(1, static_cast<char>('R' + 128));  // 0xD2
    default:
        return QByteArray(1, kCR);
    }
}

}  // namespace kv
