#pragma once
// Private-profile (ini) files: the classic "[Section]" / "Key=Value" text form, read and
// written as 8-bit bytes with CRLF line ends and no byte-order mark.
//
// Reading: sections and keys match without regard to case; blanks around names and
// before/after the value are ignored; a value wrapped in a matching pair of double (or
// single) quotes loses the quotes; a missing file, section or key, or a key line without
// "=", gives the default text (its trailing blanks removed). The result is cut to what a
// read buffer of `bufferSize` bytes holds, i.e. at most bufferSize - 1 characters.
//
// Writing: only the line of the key changes. The line is replaced in place, a new key is
// added after the last non-blank line of its section, and a new section is added at the
// end of the file (after one blank line when the file already has content). Every other
// byte of the file stays as it was.
//
// A file is split into lines and indexed once (Profile): every read after that is a
// look-up, and any number of writes are applied in one pass when the bytes are asked
// for, so reading or writing all the settings takes time in proportion to the file's
// size, whatever its shape.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace kv {

// The read buffer of the program's ini reads: 255 bytes including the terminator.
constexpr int Ini_Buffer_Size = 255;

// One ini file's bytes, indexed once, with the writes made to it since.
class Profile {
public:
    explicit Profile(QByteArray bytes = {});

    // The value of `key` in `section`, as ProfileRead gives it (writes made here count).
    QByteArray read(const QByteArray& section, const QByteArray& key, const QByteArray& defaultText,
                    int bufferSize = Ini_Buffer_Size) const;
    // Sets `key` in `section` to `value`, as ProfileWrite does.
    void write(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    // The file's bytes with every write made.
    QByteArray bytes() const;

private:
    struct Line {
        enum Kind : unsigned char { Blank, Section, Key, Other };
        int start = 0;
        int textEnd = 0;  // before "\r\n" or "\n"
        int next = 0;     // after the line end; == file size for a last line without one
        Kind kind = Other;
        bool hasValue = false;
        int nameBegin = 0, nameEnd = 0;    // section or key name, trimmed
        int valueBegin = 0, valueEnd = 0;  // the key's value, trimmed
        uint32_t nameHash = 0;             // of the name without regard to case
        bool terminated() const { return next > textEnd; }
    };
    // A key written that the file did not have: its section's new lines, in order.
    struct Added {
        QByteArray key;
        QByteArray entry;  // "key=value"
    };
    struct NewSection {
        QByteArray name;
        std::vector<Added> added;
    };
    void Index();
    bool SameName(const Line& l, const QByteArray& name, uint32_t hash) const;
    // The first section line named `name` and the line after its section; -1 when none.
    int FindSection(const QByteArray& name, int& end) const;
    // The first key line named `key` in lines (header, end); -1 when none.
    int FindKey(int header, int end, const QByteArray& key) const;
    static Added* FindAdded(std::vector<Added>& added, const QByteArray& key);
    static const Added* FindAdded(const std::vector<Added>& added, const QByteArray& key);

    QByteArray bytes_;
    std::vector<Line> lines_;
    std::vector<int> sectionLines_;            // every section line, in order
    std::map<int, QByteArray> replaced_;       // key line -> its new "key=value" text
    std::map<int, std::vector<Added>> added_;  // section line -> its new keys
    std::vector<NewSection> newSections_;      // sections added at the end, in order
};

// Pure forms on the file's bytes (tests and the fuzz target drive these directly).
QByteArray ProfileRead(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                       const QByteArray& defaultText, int bufferSize = Ini_Buffer_Size);
QByteArray ProfileWrite(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

// The ini file `file` as it is on disk (no bytes when it is missing or unreadable).
Profile Read_Profile(const QString& file);

// Reads one value from the ini file `file`; a missing file or key gives `defaultText`.
QString Read_Ini(const QString& section, const QString& key, const QString& defaultText,
                 const QString& file);

// Writes one value into the ini file `file`, creating the file or section when missing.
// Returns false, with the reason when asked, when the file could not be written; the
// file then stays as it was.
bool Write_Ini(const QString& section, const QString& key, const QString& value, const QString& file,
               QString* reason = nullptr);

// The whole ini file `file` before a rewrite: no bytes for a missing file. False (with the
// reason) when the file exists but cannot be read: such a file must not be replaced.
bool Read_Profile_Bytes(const QString& file, QByteArray& bytes, QString* reason = nullptr);

}  // namespace kv
