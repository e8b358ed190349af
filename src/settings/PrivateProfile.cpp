// Private-profile (ini) reading and writing on the file's bytes.

#include "settings/PrivateProfile.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "platform/WholeFileWrite.h"

namespace kv {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QByteArray Trimmed(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    return QByteArray(begin, static_cast<int>(end - begin));
}

bool SameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;  // ASCII letters only, like the classic form
}

// One line of the file: its text [start, textEnd) and where the next line starts.
struct Line {
    enum Kind { Blank, Section, Key, Other };
    int start = 0;
    int textEnd = 0;  // before "\r\n" or "\n"
    int next = 0;     // after the line end; == file size for a last line without one
    bool terminated = false;
    Kind kind = Other;
    QByteArray name;   // section name or key name (trimmed)
    QByteArray value;  // key value (trimmed)
    bool hasValue = false;
};

std::vector<Line> SplitLines(const QByteArray& bytes)
{
    std::vector<Line> lines;
    const char* data = bytes.constData();
    const int size = bytes.size();
    int pos = 0;
    while (pos < size) {
        Line l;
        l.start = pos;
        int nl = bytes.indexOf('\n', pos);
        if (nl < 0) {
            l.textEnd = size;
            l.next = size;
        } else {
            l.textEnd = (nl > pos && data[nl - 1] == '\r') ? nl - 1 : nl;
            l.next = nl + 1;
            l.terminated = true;
        }
        const QByteArray text = Trimmed(data + l.start, data + l.textEnd);
        if (text.isEmpty()) {
            l.kind = Line::Blank;
        } else if (text.startsWith('[')) {
            const int close = text.lastIndexOf(']');
            if (close > 0) {
                l.kind = Line::Section;
                l.name = Trimmed(text.constData() + 1, text.constData() + close);
            }  // a "[" without "]" is neither a section nor a key
        } else {
            l.kind = Line::Key;
            const int eq = text.indexOf('=');
            if (eq < 0) {
                l.name = text;
            } else {
                l.name = Trimmed(text.constData(), text.constData() + eq);
                l.value = Trimmed(text.constData() + eq + 1, text.constData() + text.size());
                l.hasValue = true;
            }
        }
        lines.push_back(l);
        pos = l.next;
    }
    return lines;
}

// Index of the first section line named `section`, or -1.
int FindSection(const std::vector<Line>& lines, const QByteArray& section)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Section && SameName(lines[i].name, section))
            return static_cast<int>(i);
    return -1;
}

// One past the last line of the section that starts at `header`.
size_t SectionEnd(const std::vector<Line>& lines, int header)
{
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines.size() && lines[i].kind != Line::Section)
        ++i;
    return i;
}

QByteArray StripQuotes(const QByteArray& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

}  // namespace

QByteArray ProfileRead(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                       const QByteArray& defaultText, int bufferSize)
{
    const int room = bufferSize > 0 ? bufferSize - 1 : 0;
    QByteArray def = defaultText;
    while (def.endsWith(' '))
        def.chop(1);

    const QByteArray wantSection = Trimmed(section.constBegin(), section.constEnd());
    const QByteArray wantKey = Trimmed(key.constBegin(), key.constEnd());
    const std::vector<Line> lines = SplitLines(fileBytes);
    const int header = FindSection(lines, wantSection);
    if (header >= 0) {
        const size_t end = SectionEnd(lines, header);
        for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
            if (lines[i].kind != Line::Key || !SameName(lines[i].name, wantKey))
                continue;
            if (!lines[i].hasValue)
                break;  // a key without "=" reads as missing
            return StripQuotes(lines[i].value).left(room);
        }
    }
    return def.left(room);
}

QByteArray ProfileWrite(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    static const QByteArray crlf("\r\n");
    const QByteArray entry = key + '=' + value;
    const std::vector<Line> lines = SplitLines(fileBytes);
    const int header = FindSection(lines, Trimmed(section.constBegin(), section.constEnd()));
    const QByteArray wantKey = Trimmed(key.constBegin(), key.constEnd());

    if (header < 0) {
        // A new section at the end, after a blank line when the file has content.
        QByteArray out = fileBytes;
        if (!lines.empty()) {
            if (!lines.back().terminated)
                out += crlf;
            if (lines.back().kind != Line::Blank)
                out += crlf;
        }
        return out + '[' + section + ']' + crlf + entry + crlf;
    }

    const size_t end = SectionEnd(lines, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const Line& l = lines[i];
        if (l.kind == Line::Key && SameName(l.name, wantKey)) {
            // Replace the line's text, keep its line end (a last line gets one).
            QByteArray out = fileBytes.left(l.start) + entry;
            if (l.terminated)
                out += fileBytes.mid(l.textEnd);
            else
                out += crlf;
            return out;
        }
    }

    // A new key after the last non-blank line of the section.
    size_t last = static_cast<size_t>(header);
    for (size_t i = last + 1; i < end; ++i)
        if (lines[i].kind != Line::Blank)
            last = i;
    const Line& after = lines[last];
    QByteArray out = fileBytes.left(after.next);
    if (!after.terminated)
        out += crlf;
    return out + entry + crlf + fileBytes.mid(after.next);
}

QString Read_Ini(const QString& section, const QString& key, const QString& defaultText,
                 const QString& file)
{
    QByteArray bytes;
    QFile f(file);
    if (!file.isEmpty() && QFileInfo(file).isFile() && f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    return QString::fromLocal8Bit(
        ProfileRead(bytes, section.toLocal8Bit(), key.toLocal8Bit(), defaultText.toLocal8Bit()));
}

bool Read_Profile_Bytes(const QString& file, QByteArray& bytes, QString* reason)
{
    bytes.clear();
    if (file.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("No file name");
        return false;
    }
    const QFileInfo info(file);
    if (!info.exists())
        return true;
    QFile f(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = info.isFile() ? f.errorString() : QStringLiteral("Not a file");
        return false;
    }
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (reason)
            *reason = f.errorString();
        return false;
    }
    return true;
}

bool Write_Ini(const QString& section, const QString& key, const QString& value, const QString& file,
               QString* reason)
{
    QByteArray bytes;
    if (!Read_Profile_Bytes(file, bytes, reason))
        return false;  // never replace a file we could not read
    // The whole file is replaced at once, so a failed write never leaves half a file.
    return Write_Whole_File(file, ProfileWrite(bytes, section.toLocal8Bit(), key.toLocal8Bit(), value.toLocal8Bit()),
                            reason);
}

}  // namespace kv
