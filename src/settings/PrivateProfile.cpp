// Private-profile (ini) reading and writing on the file's bytes.

#include "settings/PrivateProfile.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

#include "platform/WholeFileWrite.h"

namespace kv {
namespace {

// Blanks are space, tab, CR, VT and FF but not LF, so trimming a range never runs past a line end;
// the CR of a CRLF end counts as blank.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Narrows [begin, end) from both sides; an all-blank range gives an empty array.
QByteArray Trimmed(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    return QByteArray(begin, static_cast<int>(end - begin));
}

// Quotes go only when the first and last bytes are the same quote character: "\"abc\"" gives abc,
// "\"abc'" stays as it is, and a lone quote (size 1) stays.
QByteArray StripQuotes(const QByteArray& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// The range [begin, end) of `data` without blanks at either end.
void TrimRange(const char* data, int& begin, int& end)
{
    while (begin < end && IsBlank(data[begin]))
        ++begin;
    while (end > begin && IsBlank(data[end - 1]))
        --end;
}

// Whether the text `out` ends with a line end, and whether its last line is blank.
void LastLine(const QByteArray& out, bool& terminated, bool& blank)
{
    terminated = out.endsWith('\n');
    int end = terminated ? out.size() - 1 : out.size();
    // The last line starts one past the previous LF before `end`, or at 0 when there is none.
    // Example: "a\r\n\r\n" gives end 4 and begin 3; that line holds only '\r', so it is blank.
    const int begin = out.lastIndexOf('\n', end - 1) + 1;
    blank = true;
    for (int i = begin; i < end && blank; ++i)
        blank = IsBlank(out[i]);
}

// The line end of every line this code adds; replaced lines keep the file's own line end instead.
const QByteArray Crlf("\r\n");

}  // namespace

// Every later read and write refers to line numbers in this index, so bytes_ stays unchanged for
// the object's whole life.
Profile::Profile(QByteArray bytes) : bytes_(std::move(bytes))
{
    Index();
}

namespace {

// ASCII letters only, like the classic form.
char Lower(char c)
{
    // Bytes 0x80 and up are compared exactly, so case folding never depends on the local code
    // page.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-folded, so names that differ only in ASCII case hash alike; SameName uses the hash as a
// quick filter before the full SameText compare.
uint32_t NameHash(const char* begin, const char* end)
{
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char* p = begin; p < end; ++p)
        h = (h ^ static_cast<unsigned char>(Lower(*p))) * 16777619u;
    return h;
}

bool SameText(const char* a, int aSize, const char* b, int bSize)
{
    if (aSize != bSize)
        return false;
    for (int i = 0; i < aSize; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

QByteArray TrimmedName(const QByteArray& name)
{
    return Trimmed(name.constBegin(), name.constEnd());
}

// The value of a "key=value" entry as written, trimmed.
QByteArray EntryValue(const QByteArray& entry)
{
    // Takes everything after the first '=' of an entry that write() built as key + '=' + value.
    int b = entry.indexOf('=') + 1, e = entry.size();
    TrimRange(entry.constData(), b, e);
    return entry.mid(b, e - b);
}

}  // namespace

void Profile::Index()
{
    const char* data = bytes_.constData();
    const int size = bytes_.size();
    // A file with k LFs has at most k + 1 lines, so this reserve is the most the loop can push.
    lines_.reserve(static_cast<size_t>(bytes_.count('\n')) + 1);
    for (int pos = 0; pos < size;) {
        Line l;
        l.start = pos;
        const void* nlAt = memchr(data + pos, '\n', static_cast<size_t>(size - pos));
        if (!nlAt) {
            l.textEnd = size;
            l.next = size;
        } else {
            const int nl = static_cast<int>(static_cast<const char*>(nlAt) - data);
            // A CR right before the LF is part of the line end, not the text, so a replaced line
            // keeps the file's CRLF or bare LF.
            l.textEnd = (nl > pos && data[nl - 1] == '\r') ? nl - 1 : nl;
            l.next = nl + 1;
        }
        int tb = l.start, te = l.textEnd;
        TrimRange(data, tb, te);
        if (tb == te) {
            l.kind = Line::Blank;
        } else if (data[tb] == '[') {
            int close = te - 1;
            while (close > tb && data[close] != ']')
                --close;
            // close > tb means a ']' was found, so "[]" is a section with an empty name.
            if (close > tb) {
                l.kind = Line::Section;
                l.nameBegin = tb + 1;
                l.nameEnd = close;
                TrimRange(data, l.nameBegin, l.nameEnd);
                sectionLines_.push_back(static_cast<int>(lines_.size()));
            }  // a "[" without "]" is neither a section nor a key
        } else {
            // Any other non-blank line counts as a key. The name runs to the first '=' ("a=b=c"
            // has name a and value b=c). A line without '=' has no value, and read() treats it as
            // missing.
            l.kind = Line::Key;
            const void* eqAt = memchr(data + tb, '=', static_cast<size_t>(te - tb));
            const int eq = eqAt ? static_cast<int>(static_cast<const char*>(eqAt) - data) : te;
            l.nameBegin = tb;
            l.nameEnd = eq;
            TrimRange(data, l.nameBegin, l.nameEnd);
            if (eqAt) {
                l.hasValue = true;
                l.valueBegin = eq + 1;
                l.valueEnd = te;
                TrimRange(data, l.valueBegin, l.valueEnd);
            }
        }
        // Only sections and keys are ever compared by name, so only they get a hash.
        if (l.kind == Line::Section || l.kind == Line::Key)
            l.nameHash = NameHash(data + l.nameBegin, data + l.nameEnd);
        lines_.push_back(l);
        pos = l.next;
    }
}

bool Profile::SameName(const Line& l, const QByteArray& name, uint32_t hash) const
{
    return l.nameHash == hash && SameText(bytes_.constData() + l.nameBegin, l.nameEnd - l.nameBegin,
                                          name.constData(), name.size());
}

int Profile::FindSection(const QByteArray& name, int& end) const
{
    const QByteArray want = TrimmedName(name);
    const uint32_t hash = NameHash(want.constBegin(), want.constEnd());
    for (size_t j = 0; j < sectionLines_.size(); ++j) {
        if (!SameName(lines_[static_cast<size_t>(sectionLines_[j])], want, hash))
            continue;
        end = j + 1 < sectionLines_.size() ? sectionLines_[j + 1] : static_cast<int>(lines_.size());
        return sectionLines_[j];
    }
    return -1;
}

int Profile::FindKey(int header, int end, const QByteArray& key) const
{
    const QByteArray want = TrimmedName(key);
    const uint32_t hash = NameHash(want.constBegin(), want.constEnd());
    for (int i = header + 1; i < end; ++i) {
        const Line& l = lines_[static_cast<size_t>(i)];
        if (l.kind == Line::Key && SameName(l, want, hash))
            return i;
    }
    return -1;
}

// A plain linear search without hashes, because this list holds only the keys written that the
// file lacked.
Profile::Added* Profile::FindAdded(std::vector<Added>& added, const QByteArray& key)
{
    const QByteArray want = TrimmedName(key);
    for (Added& a : added) {
        const QByteArray name = TrimmedName(a.key);
        if (SameText(name.constData(), name.size(), want.constData(), want.size()))
            return &a;
    }
    return nullptr;
}

// The cast only lets both overloads share one search; the const caller only reads through the
// pointer it gets back.
const Profile::Added* Profile::FindAdded(const std::vector<Added>& added, const QByteArray& key)
{
    return FindAdded(const_cast<std::vector<Added>&>(added), key);
}

QByteArray Profile::read(const QByteArray& section, const QByteArray& key, const QByteArray& defaultText,
                         int bufferSize) const
{
    // room is the buffer size less its terminator: 255 gives at most 254 bytes, and a size of 0 or
    // less gives an empty result.
    const int room = bufferSize > 0 ? bufferSize - 1 : 0;
    QByteArray def = defaultText;
    // Only trailing spaces are dropped from the default, not tabs: "12  " reads as "12".
    while (def.endsWith(' '))
        def.chop(1);

    const Added* added = nullptr;
    int end = 0;
    const int header = FindSection(section, end);
    if (header >= 0) {
        const int line = FindKey(header, end, key);
        if (line >= 0) {
            // A pending write to an existing line takes precedence over the line's original bytes.
            const auto written = replaced_.find(line);
            if (written != replaced_.end())
                return StripQuotes(EntryValue(written->second)).left(room);
            const Line& l = lines_[static_cast<size_t>(line)];
            if (!l.hasValue)
                return def.left(room);  // a key without "=" reads as missing
            return StripQuotes(bytes_.mid(l.valueBegin, l.valueEnd - l.valueBegin)).left(room);
        }
        // The section exists but the file lacks the key, so the result can only come from keys
        // written into that section since indexing.
        const auto sec = added_.find(header);
        if (sec != added_.end())
            added = FindAdded(sec->second, key);
    } else {
        // A section the file lacks can only come from sections written since indexing; those match
        // case-insensitively as well.
        const QByteArray want = TrimmedName(section);
        for (const NewSection& n : newSections_) {
            const QByteArray name = TrimmedName(n.name);
            if (SameText(name.constData(), name.size(), want.constData(), want.size())) {
                added = FindAdded(n.added, key);
                break;
            }
        }
    }
    if (added)
        return StripQuotes(EntryValue(added->entry)).left(room);
    return def.left(room);
}

void Profile::write(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    // The entry uses key and value exactly as passed, untrimmed. A replaced line loses its old
    // blanks and quotes.
    QByteArray entry = key + '=' + value;
    int end = 0;
    const int header = FindSection(section, end);
    if (header >= 0) {
        const int line = FindKey(header, end, key);
        if (line >= 0) {
            replaced_[line] = std::move(entry);  // the line's text; its line end is kept
            return;
        }
        // The list is created on the first new key of this section. A repeated write of the same
        // key updates its pending entry, so only the last value is output.
        std::vector<Added>& added = added_[header];
        if (Added* a = FindAdded(added, key))
            a->entry = std::move(entry);
        else
            added.push_back({key, std::move(entry)});  // after the section's last non-blank line
        return;
    }
    const QByteArray want = TrimmedName(section);
    for (NewSection& n : newSections_) {
        const QByteArray name = TrimmedName(n.name);
        if (!SameText(name.constData(), name.size(), want.constData(), want.size()))
            continue;
        if (Added* a = FindAdded(n.added, key))
            a->entry = std::move(entry);
        else
            n.added.push_back({key, std::move(entry)});
        return;
    }
    newSections_.push_back({section, {{key, std::move(entry)}}});  // a new section at the end
}

QByteArray Profile::bytes() const
{
    // With no pending writes the original bytes come back unchanged.
    if (replaced_.empty() && added_.empty() && newSections_.empty())
        return bytes_;
    // New keys of a section follow its last non-blank line (its header when it has none).
    std::map<int, const std::vector<Added>*> insertions;
    // The header is always in sectionLines_, because added_ keys only come from FindSection.
    // Example: header at 3, a key at 4, a blank at 5 and the next header at 6 give after = 4, so
    // new keys go before the blank line.
    for (const auto& [header, added] : added_) {
        size_t j = 0;
        while (sectionLines_[j] != header)
            ++j;
        int end = j + 1 < sectionLines_.size() ? sectionLines_[j + 1] : static_cast<int>(lines_.size());
        int after = header;
        for (int i = end - 1; i > header; --i) {
            if (lines_[static_cast<size_t>(i)].kind != Line::Blank) {
                after = i;
                break;
            }
        }
        // Each section's `after` lies in its own range [header, end), so two sections never share
        // an insertion point.
        insertions[after] = &added;
    }
    QByteArray out;
    out.reserve(bytes_.size() + 1024);
    // Both maps iterate in ascending line order, so one pass over the lines merges replacements
    // and insertions.
    auto written = replaced_.begin();
    auto insertion = insertions.begin();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (written != replaced_.end() && written->first == static_cast<int>(i)) {
            out += written->second;
            // The original line end is kept; only a last line that had none gets CRLF.
            if (l.terminated())
                out.append(bytes_.constData() + l.textEnd, l.next - l.textEnd);
            else
                out += Crlf;
            ++written;
        } else {
            out.append(bytes_.constData() + l.start, l.next - l.start);
        }
        if (insertion != insertions.end() && insertion->first == static_cast<int>(i)) {
            // This is reached only after a last line without a line end, which then gets one so
            // the new keys start on their own line.
            if (!out.endsWith('\n'))
                out += Crlf;
            for (const Added& a : *insertion->second)
                out += a.entry + Crlf;
            ++insertion;
        }
    }
    for (const NewSection& n : newSections_) {
        // After a blank line when the file has content.
        if (!out.isEmpty()) {
            bool terminated = false, blank = false;
            // Example: out ending "x=1\r\n" is terminated but not blank, so one CRLF is added and
            // leaves a blank line before the header.
            LastLine(out, terminated, blank);
            if (!terminated)
                out += Crlf;
            if (!blank)
                out += Crlf;
        }
        // The name is written as given, untrimmed.
        out += '[' + n.name + ']' + Crlf;
        for (const Added& a : n.added)
            out += a.entry + Crlf;
    }
    return out;
}

QByteArray ProfileRead(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                       const QByteArray& defaultText, int bufferSize)
{
    // Each call indexes the whole file again; use a Profile to make many reads on one file.
    return Profile(fileBytes).read(section, key, defaultText, bufferSize);
}

QByteArray ProfileWrite(const QByteArray& fileBytes, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    Profile p(fileBytes);
    p.write(section, key, value);
    return p.bytes();
}

Profile Read_Profile(const QString& file)
{
    QByteArray bytes;
    QFile f(file);
    // A missing, non-regular or unopenable file gives an empty profile, so every read returns its
    // default.
    if (!file.isEmpty() && QFileInfo(file).isFile() && f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    return Profile(std::move(bytes));
}

QString Read_Ini(const QString& section, const QString& key, const QString& defaultText,
                 const QString& file)
{
    // Names, default and result all pass through the local 8-bit encoding, matching the bytes on
    // disk.
    return QString::fromLocal8Bit(
        Read_Profile(file).read(section.toLocal8Bit(), key.toLocal8Bit(), defaultText.toLocal8Bit()));
}

bool Read_Profile_Bytes(const QString& file, QByteArray& bytes, QString* reason)
{
    // Cleared first, so `bytes` is empty on every failure.
    bytes.clear();
    if (file.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("No file name");
        return false;
    }
    const QFileInfo info(file);
    // A missing file is a success with no bytes, so a write creates a file that holds only the new
    // section.
    if (!info.exists())
        return true;
    QFile f(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = info.isFile() ? f.errorString() : QStringLiteral("Not a file");
        return false;
    }
    bytes = f.readAll();
    // A read error after a successful open still fails, so a partly read file is never rewritten.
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
