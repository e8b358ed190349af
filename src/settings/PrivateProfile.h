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

#include <QByteArray>
#include <QString>

namespace kv {

// The read buffer of the program's ini reads: 255 bytes including the terminator.
constexpr int Ini_Buffer_Size = 255;

// Pure forms on the file's bytes (tests and the fuzz target drive these directly).
QByteArray ProfileRead(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                       const QByteArray& defaultText, int bufferSize = Ini_Buffer_Size);
QByteArray ProfileWrite(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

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
