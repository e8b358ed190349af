#pragma once
// The classic quoted-field text form of the session file: strings in double quotes,
// Booleans as #TRUE# / #FALSE#, numbers as plain decimal text, fields separated by
// commas or line ends. The writer puts one value on each line, ended by CRLF.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

// One field as read: its text (without the quotes) and whether it was quoted.
struct QuotedField {
    QByteArray text;
    bool quoted = false;
};

class QuotedFieldReader {
public:
    explicit QuotedFieldReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // The next field, or nothing at the end of the file.
    std::optional<QuotedField> next();

    // Typed reads; nothing when the field is missing or of the wrong kind.
    std::optional<QString> readString();
    std::optional<bool> readBool();                // #TRUE# or #FALSE#
    std::optional<double> readNumber();            // plain decimal text
    std::optional<int16_t> readInt16();            // a number, rounded half to even, in 16 bits
    std::optional<float> readSingle();             // a number within the 32-bit float range

private:
    QByteArray bytes_;
    int pos_ = 0;
};

class QuotedFieldWriter {
public:
    void writeString(const QString& s);
    void writeBool(bool b);
    void writeInt(long long v);
    void writeSingle(float v);  // shortest text that reads back as the same float: 10, 10.5
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Whether `text` is plain decimal number text: [sign] digits [. digits] [E [sign] digits].
bool IsNumberText(const QByteArray& text);

}  // namespace kv
