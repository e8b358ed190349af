// The private-profile (ini) contract: lookup rules, the read cut, and writes that change
// one line and keep every other byte of the file.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/IniSettings.h"
#include "settings/PrivateProfile.h"
#include "state/SessionState.h"

using namespace kv;

namespace {

// The same fallback as in the settings test: "<missing>" makes an unreadable file fail the
// comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed open is recorded as a test failure, but the test calling this helper goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file in the classic form with comments, blank lines, a foreign section and CRLF ends.
const QByteArray Sample =
    "; settings of the meter\r\n"
    "[Colors]\r\n"
    "Dial_Color= 12632256\r\n"
    "  back_color =  255  \r\n"
    "; keep this comment\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "NoEquals\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "Dial_Color=1\r\n"
    "Foreign=yes\r\n";

}  // namespace

// Checks ProfileRead and ProfileWrite on raw bytes, Profile's indexed writes against them, and
// Read_Ini and Write_Ini on real files.
class PrivateProfileTest : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        // A whole file's bytes per row, so a row can test a file shape that differs from Sample.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("def");
        QTest::addColumn<QByteArray>("expected");
        // The value loses its leading blank; the default is unused because the key exists.
        QTest::newRow("leading space of the value dropped") << Sample << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" 5") << QByteArray("12632256");
        QTest::newRow("section and key without regard to case") << Sample << QByteArray("COLORS") << QByteArray("DIAL_color") << QByteArray("d") << QByteArray("12632256");
        // "  back_color =  255  " matches with blanks trimmed around both name and value, and the
        // name is matched without regard to case.
        QTest::newRow("blanks around name and value") << Sample << QByteArray("Colors") << QByteArray("Back_Color") << QByteArray("d") << QByteArray("255");
        QTest::newRow("same key in another section") << Sample << QByteArray("Other") << QByteArray("Dial_Color") << QByteArray("d") << QByteArray("1");
        // Quotes are stripped only when both ends match; blanks inside the quotes are kept.
        QTest::newRow("double quotes stripped, inner blanks kept") << Sample << QByteArray("Colors") << QByteArray("Quoted") << QByteArray("d") << QByteArray("  spaced  ");
        QTest::newRow("single quotes stripped") << Sample << QByteArray("Colors") << QByteArray("Single") << QByteArray("d") << QByteArray("x");
        // "Half" has only an opening quote, so the value is returned as written.
        QTest::newRow("unmatched quote kept") << Sample << QByteArray("Colors") << QByteArray("Half") << QByteArray("d") << QByteArray("\"open");
        // A line with no "=" is not a key, so the default comes back.
        QTest::newRow("key without equals reads as missing") << Sample << QByteArray("Colors") << QByteArray("NoEquals") << QByteArray(" 7") << QByteArray(" 7");
        // "Empty=" gives an empty value, which differs from a missing key.
        QTest::newRow("empty value is empty, not the default") << Sample << QByteArray("Colors") << QByteArray("Empty") << QByteArray(" 7") << QByteArray("");
        QTest::newRow("missing key gives default") << Sample << QByteArray("Colors") << QByteArray("Bm_Color") << QByteArray(" 0") << QByteArray(" 0");
        QTest::newRow("missing section gives default") << Sample << QByteArray("Format") << QByteArray("ClockType") << QByteArray(" 1") << QByteArray(" 1");
        QTest::newRow("key in another section is not found") << Sample << QByteArray("Colors") << QByteArray("Foreign") << QByteArray("no") << QByteArray("no");
        // A ";" line is never a key, even when looked up by its full text.
        QTest::newRow("comment is not a key") << Sample << QByteArray("Colors") << QByteArray("; keep this comment") << QByteArray("d") << QByteArray("d");
        // The default is trimmed at its end only: " 3  " becomes " 3", keeping the leading blank.
        QTest::newRow("default loses trailing blanks only") << Sample << QByteArray("X") << QByteArray("Y") << QByteArray(" 3  ") << QByteArray(" 3");
        QTest::newRow("empty file") << QByteArray() << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" 9") << QByteArray(" 9");
        // LF-only line ends and a last line without an end both read.
        QTest::newRow("LF line ends") << QByteArray("[A]\nk=1\n[B]\nk=2") << QByteArray("B") << QByteArray("k") << QByteArray("d") << QByteArray("2");
        // With duplicate keys, the first one wins.
        QTest::newRow("first of duplicate keys") << QByteArray("[A]\r\nk=1\r\nk=2\r\n") << QByteArray("A") << QByteArray("k") << QByteArray("d") << QByteArray("1");
        // "[B" has no "]", so it is not a header and k=1 still belongs to A.
        QTest::newRow("bracket without close is no section") << QByteArray("[A]\r\n[B\r\nk=1\r\n") << QByteArray("A") << QByteArray("k") << QByteArray("d") << QByteArray("1");
        // Keys before the first header belong to no section.
        QTest::newRow("keys before any section are not found") << QByteArray("k=1\r\n[A]\r\n") << QByteArray("A") << QByteArray("k") << QByteArray("d") << QByteArray("d");
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, def);
        QFETCH(QByteArray, expected);
        // Works on bytes in memory; no file is involved.
        QCOMPARE(ProfileRead(file, section, key, def), expected);
    }

    // The read buffer is 255 bytes including the terminator, so at most 254 characters
    // come back; a shorter value is whole.
    void readCutsToBufferLessTerminator_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        // 253 and 254 characters come back whole, while 255 and 1000 are cut to 254.
        QTest::newRow("253") << 253 << 253;
        QTest::newRow("254") << 254 << 254;
        QTest::newRow("255") << 255 << 254;
        QTest::newRow("1000") << 1000 << 254;
    }
    void readCutsToBufferLessTerminator()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        QByteArray value;
        // Repeating a to z makes a cut at the wrong offset change the compared text.
        for (int i = 0; i < length; ++i)
            value += char('a' + i % 26);
        const QByteArray got = ProfileRead("[S]\r\nK=" + value + "\r\n", "S", "K", "");
        QCOMPARE(got, value.left(expected));
        // An empty file returns the default, and the default goes through the same cut.
        QCOMPARE(ProfileRead("", "S", "K", value), value.left(expected));  // the default too
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("after");
        // An empty file gets the header and the key, each ended with CRLF.
        QTest::newRow("new file") << QByteArray() << QByteArray("Colors") << QByteArray("Dial_Color") << QByteArray(" 1")
                                  << QByteArray("[Colors]\r\nDial_Color= 1\r\n");
        // Section and key match without regard to case; the replaced line takes the key's spelling
        // from the write and drops the old blanks around "=".
        QTest::newRow("replace in place, other lines kept") << Sample << QByteArray("colors") << QByteArray("BACK_COLOR") << QByteArray(" 42")
                << QByteArray(Sample).replace("  back_color =  255  \r\n", "BACK_COLOR= 42\r\n");
        // A new key goes after the section's last key line ("Empty="), before the blank line that
        // separates it from [Other].
        QTest::newRow("new key after the section's last line, before the blank line") << Sample << QByteArray("Colors") << QByteArray("Bm_Color") << QByteArray(" 0")
                << QByteArray(Sample).replace("Empty=\r\n\r\n", "Empty=\r\nBm_Color= 0\r\n\r\n");
        // A new section is appended after a blank line, since Sample ends with CRLF but no blank
        // line.
        QTest::newRow("new section at the end after a blank line") << Sample << QByteArray("Format") << QByteArray("ClockType") << QByteArray(" 1")
                << Sample + "\r\n[Format]\r\nClockType= 1\r\n";
        // An unterminated last line gets CRLF before the new key, and the new key's line ends with
        // CRLF too.
        QTest::newRow("last line without line end") << QByteArray("[A]\r\nk=1") << QByteArray("A") << QByteArray("j") << QByteArray("2")
                << QByteArray("[A]\r\nk=1\r\nj=2\r\n");
        QTest::newRow("replace last line without line end") << QByteArray("[A]\r\nk=1") << QByteArray("A") << QByteArray("k") << QByteArray("2")
                << QByteArray("[A]\r\nk=2\r\n");
        // The replaced line keeps the file's LF ending, even though new lines are written with
        // CRLF.
        QTest::newRow("LF file keeps its LF on a replaced line") << QByteArray("[A]\nk=1\nz=0\n") << QByteArray("A") << QByteArray("k") << QByteArray("2")
                << QByteArray("[A]\nk=2\nz=0\n");
        // The file already ends in a blank line, so no second one is added before [B].
        QTest::newRow("new section after trailing blank line adds none") << QByteArray("[A]\r\nk=1\r\n\r\n") << QByteArray("B") << QByteArray("k") << QByteArray("2")
                << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n");
        // An unterminated last line gets its CRLF, then a blank line, then the new section.
        QTest::newRow("new section after unterminated line") << QByteArray("[A]\r\nk=1") << QByteArray("B") << QByteArray("k") << QByteArray("2")
                << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n");
        // A section with no keys gets the key right after its header, before the blank line.
        QTest::newRow("empty section header gets the key") << QByteArray("[A]\r\n\r\n[B]\r\n") << QByteArray("A") << QByteArray("k") << QByteArray("1")
                << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\n");
        // The quotes are written as given; write() expects them stripped on reading.
        QTest::newRow("value with quotes written as given") << QByteArray() << QByteArray("S") << QByteArray("K") << QByteArray("\"q\"")
                << QByteArray("[S]\r\nK=\"q\"\r\n");
    }
    // Checks the rewritten bytes, then that the written value reads back from them.
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, after);
        const QByteArray got = ProfileWrite(before, section, key, value);
        QCOMPARE(got, after);
        // What was written reads back (quotes are stripped on reading).
        QByteArray expectRead = value.trimmed();
        if (expectRead.size() >= 2 && expectRead.front() == '"' && expectRead.back() == '"')
            expectRead = expectRead.mid(1, expectRead.size() - 2);
        QCOMPARE(ProfileRead(got, section, key, "<none>"), expectRead);
    }

    // Many writes to one indexed file give what writing them one after another into the
    // rewritten bytes gives: the same keys found, the same places for new keys and new
    // sections, every other byte kept.
    void writesInOnePassMatchOneByOne_data()
    {
        QTest::addColumn<QByteArray>("before");
        // Each inner list holds section, key and value, in that order.
        QTest::addColumn<QList<QByteArrayList>>("writes");  // section, key, value
        using W = QList<QByteArrayList>;
        // The third write names "A" in another case, so it replaces the line the first write added
        // instead of adding a new one.
        QTest::newRow("new keys of one section stay in order")
            << Sample << W{{"Colors", "A", "1"}, {"Colors", "B", "2"}, {"colors", "a", "3"}};
        // The index must know the replaced last line now ends with CRLF before it places the next
        // key after it.
        QTest::newRow("replaced line, then a new key after it")
            << QByteArray("[A]\r\nk=1") << W{{"A", "k", "2"}, {"A", "j", "3"}};
        // After [C] is added, B is no longer last, so "z" must go inside B, before the blank line
        // that precedes [C].
        QTest::newRow("two new sections, the second after a blank line")
            << QByteArray("[A]\r\nk=1") << W{{"B", "x", "1"}, {"C", "y", "2"}, {"b", "X", "3"}, {"B", "z", "4"}};
        QTest::newRow("new sections on an empty file") << QByteArray() << W{{"B", "x", "1"}, {"C", "y", "2"}};
        QTest::newRow("file ends in blank lines without line end")
            << QByteArray("[A]\r\nk=1\r\n   ") << W{{"B", "x", "1"}, {"A", "j", "2"}};
        // A second [a] section holds k and m; the writes go to the first [A], so m is added there
        // although [a] already has m=8.
        QTest::newRow("duplicate section: the first is written")
            << QByteArray("[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=9\r\nm=8\r\n") << W{{"A", "k", "2"}, {"A", "m", "3"}};
        QTest::newRow("empty section at the end, LF file")
            << QByteArray("[A]\nk=1\n[B]") << W{{"B", "n", "1"}, {"A", "k", "2"}, {"B", "n", "3"}};
        // Whatever ProfileWrite does with a line lacking "=", a quoted value and a key in the
        // second section, Profile must do the same.
        QTest::newRow("key without equals is replaced")
            << Sample << W{{"Colors", "NoEquals", "5"}, {"Colors", "Empty", "\"q\""}, {"Other", "Dial_Color", "7"}};
        // The k=1 before any header is not part of [A], so writing A's k adds a new line.
        QTest::newRow("keys before any section are left alone")
            << QByteArray("k=1\r\n[A]\r\n\r\n") << W{{"A", "k", "2"}, {"B", "k", "3"}};
    }
    // Applies each write both to one Profile and to bytes rewritten by ProfileWrite, comparing
    // reads after every step and the bytes at the end.
    void writesInOnePassMatchOneByOne()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<QByteArrayList>, writes);
        QByteArray oneByOne = before;
        // Built once from the starting bytes; every later write updates this same object.
        Profile indexed(before);
        for (const QByteArrayList& w : writes) {
            oneByOne = ProfileWrite(oneByOne, w[0], w[1], w[2]);
            indexed.write(w[0], w[1], w[2]);
            // What is written reads back at once, as from the rewritten bytes.
            QCOMPARE(indexed.read(w[0], w[1], "<none>"), ProfileRead(oneByOne, w[0], w[1], "<none>"));
        }
        QCOMPARE(indexed.bytes(), oneByOne);
        // Reparsing the final bytes must read every key as the live Profile does.
        for (const QByteArrayList& w : writes)
            QCOMPARE(Profile(indexed.bytes()).read(w[0], w[1], "<none>"), indexed.read(w[0], w[1], "<none>"));
    }

    // A 4 MB settings file of shapes that made each read and write walk every line: the
    // settings are read from behind the bulk, and written back changing their lines only.
    // (The time it takes is shown by bench/ini_read_bench.)
    void largeFileReadAndWritten_data()
    {
        QTest::addColumn<QByteArray>("bulkLine");
        // Three bulk shapes: blank lines, a header on every line, and many keys in one section.
        QTest::newRow("blank lines") << QByteArray("\r\n");
        QTest::newRow("a section every line") << QByteArray("[Bulk%1]\r\n");
        QTest::newRow("one section of short keys") << QByteArray("Key%1= %1\r\n");
    }
    void largeFileReadAndWritten()
    {
        QFETCH(QByteArray, bulkLine);
        // A [Bulk] header first, so key lines belong to a section; the loop stops at the first
        // size of at least 4194304 bytes.
        QByteArray bulk = "[Bulk]\r\n";
        for (int i = 0; bulk.size() < 4 * 1024 * 1024; ++i)
            bulk += QByteArray(bulkLine).replace("%1", QByteArray::number(i));
        // Only three settings are present, so every other field must come back as its default.
        const QByteArray tail = "[Colors]\r\nDial_Color= 255\r\n\r\n[Format]\r\nClockType= 2\r\n\r\n"
                                "[Settings]\r\nDataLag_Index= 5\r\n";
        QTemporaryDir tmp;
        SessionState s;
        s.Ini_File = tmp.filePath("ra3.ini");
        WriteAll(s.Ini_File, bulk + tail);
        // Reads a new state from the file named by s.
        SessionState read = Read_Settings(s);
        QCOMPARE(int(read.Dial_Color), 255);
        QCOMPARE(int(read.ClockType), 2);
        QCOMPARE(int(read.DataLag_Index), 5);
        QCOMPARE(int(read.Back_Color), int(Defaults::Back_Color));

        // 0x123456 is 1193046, the text checked below.
        read.Dial_Color = 0x123456;
        QVERIFY(Write_Settings(read));
        const QByteArray after = ReadAll(s.Ini_File);
        // Writing touches only the settings sections; the bulk stays byte for byte.
        QVERIFY(after.startsWith(bulk));  // the bulk byte for byte
        const QByteArray written = after.mid(bulk.size());
        // Dial_Color is replaced in place and the missing Back_Color is added right after it in
        // [Colors]; on failure the message shows the first 80 bytes.
        QVERIFY2(written.startsWith("[Colors]\r\nDial_Color= 1193046\r\nBack_Color= "), written.left(80).constData());
        // The blank line between sections stays, and GainNeedle_Width is added after ClockType.
        QVERIFY(written.contains("\r\n\r\n[Format]\r\nClockType= 2\r\nGainNeedle_Width= "));
        QVERIFY(written.contains("[Settings]\r\nDataLag_Index= 5\r\nGraphEnable= "));
        QCOMPARE(Read_Settings(s).Dial_Color, read.Dial_Color);
    }

    void filesCreatedReadAndLeftAlone()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("new.ini");
        // A missing file gives the default with its leading blank.
        QCOMPARE(Read_Ini("Colors", "Dial_Color", " 12632256", path), QString(" 12632256"));
        QVERIFY(!QFile::exists(path));  // reading never creates the file

        QVERIFY(Write_Ini("Colors", "Dial_Color", " 1", path));
        QVERIFY(Write_Ini("Format", "ClockType", " 2", path));
        QVERIFY(Write_Ini("Colors", "Dial_Color", " 3", path));
        // The third write replaces Dial_Color in place instead of adding a line; [Format] was
        // added after a blank line.
        QCOMPARE(ReadAll(path), QByteArray("[Colors]\r\nDial_Color= 3\r\n\r\n[Format]\r\nClockType= 2\r\n"));
        // Lookup ignores case, and the read drops the value's leading blank.
        QCOMPARE(Read_Ini("format", "clocktype", "x", path), QString("2"));

        // A file with foreign content: only the written line changes.
        const QString other = tmp.filePath("other.ini");
        WriteAll(other, Sample);
        // "Foreign=yes" occurs once in Sample, so the expected bytes differ from Sample in that
        // line only.
        QVERIFY(Write_Ini("Other", "Foreign", "no", other));
        QCOMPARE(ReadAll(other), QByteArray(Sample).replace("Foreign=yes", "Foreign=no"));
    }

    // Writes into missing folders, onto a folder or to an empty path return false without creating
    // or replacing anything.
    void unwritablePlacesFailQuietly()
    {
        QTemporaryDir tmp;
        QVERIFY(!Write_Ini("S", "K", "1", tmp.filePath("no/such/folder/x.ini")));
        QVERIFY(QDir(tmp.path()).mkdir("adir.ini"));
        QVERIFY(!Write_Ini("S", "K", "1", tmp.filePath("adir.ini")));
        QVERIFY(QFileInfo(tmp.filePath("adir.ini")).isDir());  // not replaced
        // A folder read as an ini gives the default.
        QCOMPARE(Read_Ini("S", "K", "d", tmp.filePath("adir.ini")), QString("d"));
        QVERIFY(!Write_Ini("S", "K", "1", QString()));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(PrivateProfileTest)
#include "private_profile_test.moc"
