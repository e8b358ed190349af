// The session file "RA3.CFG": its exact bytes, and what loading makes of bad files.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Dialogs.h"
#include "settings/QuotedFields.h"
#include "settings/SessionFile.h"
#include "state/SessionState.h"
#include "support/StoredValues.h"

using namespace kv;

namespace {

// A failed open is recorded as a test failure, but QVERIFY only returns from this helper, so the
// calling test carries on; the result of the write itself is not checked.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns "<missing>" when the file cannot be opened, so a comparison fails with a readable value
// instead of quietly matching an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Ten lines, each an empty quoted field ending in CRLF: every saved file ends with them, and a
// load needs all ten (nine fail, see "13 lines") while later lines are ignored.
const QByteArray TenEmpty = QByteArray("\"\"\r\n").repeated(10);

// A state that differs from the defaults in all four values.
SessionState Remembered(const QString& appDir)
{
    SessionState s;
    s.App_Dir = appDir;
    // The space and the comma in this path only survive a round trip if the path is written inside
    // quotes.
    s.Ini_File = "/home/op/my settings, v2.ini";
    // Port 3 lies inside 0..20, so it would survive a load; a row that expects 0 therefore proves
    // the load reset the value rather than left it.
    s.Port_Setting = 3;
    s.Sensor_Remote = true;
    s.Gain = 12.5f;
    return s;
}

}  // namespace

class SessionFileTest : public QObject {
    Q_OBJECT
private slots:
    // Gain is written in its shortest decimal form: 10.0f gives "10", 10.5f gives "10.5", and 7.3f
    // gives "7.3" even though the float is not exactly 7.3; the boolean is a bare #TRUE# or
    // #FALSE#.
    void savedBytesExact_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<float>("gain");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("defaults") << "/opt/kv/ra3.ini" << 0 << false << 10.0f
                                  << "\"/opt/kv/ra3.ini\"\r\n0\r\n#FALSE#\r\n10\r\n" + TenEmpty;
        QTest::newRow("remote, fractional gain") << "/a b/x.ini" << 20 << true << 10.5f
                                                 << "\"/a b/x.ini\"\r\n20\r\n#TRUE#\r\n10.5\r\n" + TenEmpty;
        QTest::newRow("gain after a drag") << "/x.ini" << 1 << false << 7.3f
                                           << "\"/x.ini\"\r\n1\r\n#FALSE#\r\n7.3\r\n" + TenEmpty;
        QTest::newRow("lowest and highest gain") << "/x.ini" << 2 << false << 1.0f
                                                 << "\"/x.ini\"\r\n2\r\n#FALSE#\r\n1\r\n" + TenEmpty;
    }
    // Checks the exact bytes, then reads them back into a fresh state, so each row also proves
    // that the text written (such as "7.3") parses back to the identical float.
    void savedBytesExact()
    {
        QFETCH(QString, ini);
        QFETCH(int, port);
        QFETCH(bool, remote);
        QFETCH(float, gain);
        QFETCH(QByteArray, expected);
        QTemporaryDir tmp;
        SessionState s;
        s.App_Dir = tmp.path();
        s.Ini_File = ini;
        s.Port_Setting = static_cast<int16_t>(port);
        s.Sensor_Remote = remote;
        s.Gain = gain;
        // ScriptedDialogs records message boxes instead of showing them; an empty list after a
        // save means the save reported no error.
        ScriptedDialogs dialogs;
        QVERIFY(Save_Config(s, dialogs));
        QVERIFY(dialogs.messages.empty());
        QCOMPARE(ReadAll(tmp.filePath("RA3.CFG")), expected);

        SessionState back;
        back.App_Dir = tmp.path();
        QVERIFY(kvtest::LoadConfig(back));
        QCOMPARE(back.Ini_File, ini);
        QCOMPARE(int(back.Port_Setting), port);
        QCOMPARE(back.Sensor_Remote, remote);
        QCOMPARE(back.Gain, gain);
    }

    // Loading: any error gives all four defaults (including values read before it);
    // a gain outside 1..23 is clamped; a port outside 0..20 becomes demo mode.
    void load_data()
    {
        QTest::addColumn<QByteArray>("file");  // "<none>" = no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("ini");      // relative to App_Dir
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<float>("gain");
        // Holds the first three lines only; each row appends its own gain line and the reserved
        // lines.
        const QByteArray good = "\"/s/x.ini\"\r\n4\r\n#TRUE#\r\n";
        QTest::newRow("missing file") << QByteArray("<none>") << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("empty file") << QByteArray() << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("only two lines") << QByteArray("\"/s/x.ini\"\r\n4\r\n") << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("four lines, reserved ones missing") << good + "7\r\n" << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("13 lines") << good + "7\r\n" + QByteArray("\"\"\r\n").repeated(9) << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("complete") << good + "7\r\n" + TenEmpty << true << "/s/x.ini" << 4 << true << 7.0f;
        QTest::newRow("LF line ends") << QByteArray(good + "7\r\n" + TenEmpty).replace("\r\n", "\n") << true << "/s/x.ini" << 4 << true << 7.0f;
        QTest::newRow("extra lines ignored") << good + "7\r\n" + TenEmpty + "junk\r\n" << true << "/s/x.ini" << 4 << true << 7.0f;
        QTest::newRow("port is text") << QByteArray("\"/s/x.ini\"\r\nthree\r\n#TRUE#\r\n7\r\n" + TenEmpty) << false << "ra3.ini" << 0 << false << 10.0f;
        // 70000 does not fit in 16 bits, so it is an error that resets everything, unlike 21 or -1
        // below, which only switch to demo mode (port 0) and keep the other values.
        QTest::newRow("port beyond 16 bits") << QByteArray("\"/s/x.ini\"\r\n70000\r\n#TRUE#\r\n7\r\n" + TenEmpty) << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("port 21 is demo mode") << QByteArray("\"/s/x.ini\"\r\n21\r\n#TRUE#\r\n7\r\n" + TenEmpty) << true << "/s/x.ini" << 0 << true << 7.0f;
        QTest::newRow("negative port is demo mode") << QByteArray("\"/s/x.ini\"\r\n-1\r\n#TRUE#\r\n7\r\n" + TenEmpty) << true << "/s/x.ini" << 0 << true << 7.0f;
        // The sensor line must be the bare token: a number and a quoted "#TRUE#" are both errors.
        QTest::newRow("sensor as number") << QByteArray("\"/s/x.ini\"\r\n4\r\n1\r\n7\r\n" + TenEmpty) << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("sensor as string") << QByteArray("\"/s/x.ini\"\r\n4\r\n\"#TRUE#\"\r\n7\r\n" + TenEmpty) << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("gain is text") << good + "ten\r\n" + TenEmpty << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("gain empty") << good + "\r\n" + TenEmpty << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("gain 0 clamped to 1") << good + "0\r\n" + TenEmpty << true << "/s/x.ini" << 4 << true << 1.0f;
        QTest::newRow("gain 99 clamped to 23") << good + "99\r\n" + TenEmpty << true << "/s/x.ini" << 4 << true << 23.0f;
        QTest::newRow("gain -5.5 clamped to 1") << good + "-5.5\r\n" + TenEmpty << true << "/s/x.ini" << 4 << true << 1.0f;
        // A value that overflows a float is an error rather than being clamped to 23, and so is
        // nan.
        QTest::newRow("gain beyond float range") << good + "1E+300\r\n" + TenEmpty << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("gain nan") << good + "nan\r\n" + TenEmpty << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("empty settings path") << QByteArray("\"\"\r\n4\r\n#TRUE#\r\n7\r\n" + TenEmpty) << false << "ra3.ini" << 0 << false << 10.0f;
        QTest::newRow("relative settings path from program folder") << QByteArray("\"mine.ini\"\r\n4\r\n#FALSE#\r\n7\r\n" + TenEmpty) << true << "mine.ini" << 4 << false << 7.0f;
        QTest::newRow("comma inside quotes stays") << QByteArray("\"/a,b.ini\"\r\n4\r\n#FALSE#\r\n7\r\n" + TenEmpty) << true << "/a,b.ini" << 4 << false << 7.0f;
        // The explicit length of 8 keeps the leading NUL byte, which the char-pointer constructor
        // would treat as the end of the string.
        QTest::newRow("binary noise") << QByteArray("\x00\xff\"\x01,,#\r", 8) << false << "ra3.ini" << 0 << false << 10.0f;
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(QString, ini);
        QFETCH(int, port);
        QFETCH(bool, remote);
        QFETCH(float, gain);
        QTemporaryDir tmp;
        if (file != "<none>")
            WriteAll(tmp.filePath("RA3.CFG"), file);
        // Starting from values that all differ from the defaults means a failed load only passes
        // if it overwrites every one of them.
        SessionState s = Remembered(tmp.path());
        QCOMPARE(kvtest::LoadConfig(s), ok);
        QCOMPARE(s.Ini_File, QDir(tmp.path()).filePath(ini));
        QCOMPARE(int(s.Port_Setting), port);
        QCOMPARE(s.Sensor_Remote, remote);
        QCOMPARE(s.Gain, gain);
    }

    // The session file is always the one in the program's folder, and the working
    // directory is left as it was.
    void workingDirectoryDoesNotMatter()
    {
        QTemporaryDir app, elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        SessionState s = Remembered(app.path());
        ScriptedDialogs dialogs;
        QVERIFY(Save_Config(s, dialogs));
        const QString cwdAfterSave = QDir::currentPath();
        SessionState back;
        back.App_Dir = app.path();
        const bool loaded = kvtest::LoadConfig(back);
        const QString cwdAfterLoad = QDir::currentPath();
        // The working directory is restored before any check, because a failing QCOMPARE returns
        // at once and would otherwise leave it changed for later tests.
        QDir::setCurrent(before);
        // The path is compared in canonical form, so a temporary folder reached through a symbolic
        // link still matches the current path.
        QCOMPARE(cwdAfterSave, QDir(elsewhere.path()).canonicalPath());
        QCOMPARE(cwdAfterLoad, QDir(elsewhere.path()).canonicalPath());
        QVERIFY(loaded);
        QVERIFY(QFile::exists(app.filePath("RA3.CFG")));
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath("RA3.CFG")));
        // Port 3 comes from Remembered, so reading it back shows that the load read the file the
        // save wrote in app.
        QCOMPARE(int(back.Port_Setting), 3);
    }

    // A failed save returns false, shows exactly one Critical box with OK, and leaves the blocking
    // folder as it was.
    void saveFailureTellsTheUser()
    {
        QTemporaryDir tmp;
        // "RA3.CFG" is a folder here, so it cannot be written (even by an administrator).
        QVERIFY(QDir(tmp.path()).mkdir("RA3.CFG"));
        SessionState s = Remembered(tmp.path());
        ScriptedDialogs dialogs;
        QVERIFY(!Save_Config(s, dialogs));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QString("Error Saving Session Config File"));
        QCOMPARE(dialogs.messages[0].title, QString("Save Parameters"));
        QCOMPARE(dialogs.messages[0].icon, MsgIcon::Critical);
        QCOMPARE(dialogs.messages[0].buttons, MsgButtons::OK);
        QVERIFY(QFileInfo(tmp.filePath("RA3.CFG")).isDir());
    }

    // The quoted-field reader: separators, quotes and what follows a closing quote.
    void quotedFields_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("comma separates") << QByteArray("1,\"a\",#TRUE#\r\n") << QStringList{"1", "a", "#TRUE#"};
        // Blanks are trimmed only around unquoted fields; inside quotes they are kept.
        QTest::newRow("blanks around unquoted trimmed") << QByteArray("  12  \r\n") << QStringList{"12"};
        // Anything between a closing quote and the next comma is dropped.
        QTest::newRow("text after closing quote ignored") << QByteArray("\"a\"xyz,2\r\n") << QStringList{"a", "2"};
        // With no closing quote, the field runs to the end of the input and takes in the line
        // break.
        QTest::newRow("unclosed quote runs to end") << QByteArray("\"abc\r\n1") << QStringList{"abc\r\n1"};
        QTest::newRow("empty line is an empty field") << QByteArray("1\r\n\r\n2") << QStringList{"1", "", "2"};
        // A lone CR ends a line, and a CR at the very end adds no empty trailing field.
        QTest::newRow("lone CR ends a line") << QByteArray("1\r2\r") << QStringList{"1", "2"};
    }
    void quotedFields()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, fields);
        QuotedFieldReader in(input);
        QStringList got;
        // next() yields fields until it returns an empty result; each field's bytes are turned
        // into text as Latin-1.
        while (auto f = in.next())
            got << QString::fromLatin1(f->text);
        QCOMPARE(got, fields);
    }
};

// The tests need no windows, so they run without a GUI application object.
QTEST_GUILESS_MAIN(SessionFileTest)
#include "session_file_test.moc"
