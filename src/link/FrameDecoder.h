#pragma once
// The instrument's wire texts: measurement frames (hexadecimal text ended by a carriage
// return), the version line, and the commands the program writes. Plain functions and
// a small byte-fed decoder, so tables of cases and the fuzzer can drive them.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

constexpr char kCR = '\r';

// Of the received characters only those from ',' (0x2C) to 'Z' (0x5A) are kept: capital
// hexadecimal digits, comma, full stop and the like. Lower case, spaces, line feeds
// and the carriage return itself are not.
inline bool IsCollected(unsigned char c)
{
    return c >= 0x2C && c <= 0x5A;
}

// Splits the received byte stream into frames. Bytes are fed one at a time; a carriage
// return completes a frame, whose collected text frame() then returns. The characters
// of an unfinished frame stay until its carriage return arrives.
class FrameDecoder {
public:
    // Longest frame text kept; a longer frame cannot be a reading and decodes as unreadable.
    static constexpr int kMaxText = 16;

    // True when `c` completed a frame.
    bool feed(unsigned char c);
    // Text of the frame completed by the last feed() that returned true.
    const QByteArray& frame() const { return frame_; }
    // The completed frame was longer than kMaxText characters.
    bool frameOverflowed() const { return frameOverflow_; }
    // Characters of an unfinished frame are held.
    bool pending() const { return !text_.isEmpty() || overflow_; }
    // Forgets an unfinished frame (the port was closed or reopened).
    void clear();

private:
    QByteArray text_;
    QByteArray frame_;
    bool overflow_ = false;
    bool frameOverflow_ = false;
};

// A frame's text read as an unsigned hexadecimal number; nothing when it is empty,
// holds a character that is not a hexadecimal digit, or exceeds 0x7FFFFFFF.
std::optional<int32_t> ParseHexFrame(const QByteArray& text);

// The instrument's count as the meter shows it: unchanged for a model 3 reading its
// local sensor, otherwise times 0.93726, rounded to the nearest whole number (halves
// to even).
int32_t ScaleReading(int32_t raw, int model, bool sensorRemote);

// Second difference of three successive readings (oldest first).
int64_t SecondDifference(int32_t oldest, int32_t middle, int32_t newest);

// ---- Version line ------------------------------------------------------------------

// What a version line says. Fields that the line does not delimit are absent and leave
// the instrument's stored value as it was.
struct VersionInfo {
    bool valid = false;        // the collected line begins "V,KV"
    int model = 0;             // the model digit (0 when that character is not a digit)
    bool modelIsDigit = false;
    std::optional<QString> serial;  // serial number, "KV" included
    std::optional<QString> boot;    // boot loader version
    QString firmware;               // everything after the second comma ("" when none)
};

// Parses the collected characters of a version line ("V,KV3A12,1.2,3.04").
VersionInfo ParseVersionLine(const QByteArray& collected);

// The collected characters of raw received bytes, up to and excluding the first
// carriage return.
QByteArray CollectVersionLine(const QByteArray& raw);

// ---- Commands ------------------------------------------------------------------------

// The gain command: "G" + the knob position as two digits + CR. The position is the
// gain rounded (halves to even) and held to the knob's 1..23, so no gain can send a
// position the instrument does not have.
QByteArray Gain_Command(float gain);
// The three single-byte writes that switch the instrument to transparent mode:
// "B" and "R" with bit 7 set, then CR.
QByteArray Transparent_Mode_Byte(int index);  // index 0..2

}  // namespace kv
