// The session file and the settings file on a real small file system (a tmpfs that
// tests/platform/with_small_disk.sh mounts and names in KV_SMALL_DISK): a full disk keeps
// the old files whole and tells the user; a read-only program folder holding writable
// files still gets them saved, in place. The test runs as an ordinary user, so a folder
// without write permission really refuses new files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <memory>

#include "support/FakeClock.h"
#include "support/LoopDriver.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/WholeFileWrite.h"
#include "settings/IniSettings.h"
#include "settings/SessionFile.h"
#include "settings/expected_ini.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

using namespace kv;

namespace {

const QString Disk_Full = QStringLiteral("No space left on device");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray SessionBytes(const QString& ini, const char* port, const char* remote, const char* gain)
{
    return "\"" + ini.toLocal8Bit() + "\"\r\n" + port + "\r\n" + remote + "\r\n" + gain + "\r\n" +
           QByteArray("\"\"\r\n").repeated(10);
}

// A settings file as a user may have it: a comment and a foreign key that a rewrite keeps.
const QByteArray User_Ini = "; my colours\r\n[Colors]\r\nDial_Color= 255\r\nMine=1\r\n";

// A fresh folder on the small disk, removed again (with whatever fills the disk) at the end.
class DiskFolder {
public:
    DiskFolder()
    {
        const QString disk = qEnvironmentVariable("KV_SMALL_DISK");
        if (disk.isEmpty())
            return;
        static int n = 0;
        root_ = QDir(disk).filePath(QStringLiteral("case%1").arg(++n));
        QDir().mkpath(path());
    }
    ~DiskFolder()
    {
        if (root_.isEmpty())
            return;
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(root_).removeRecursively();
    }
    bool ok() const { return !root_.isEmpty() && QFileInfo(path()).isDir(); }
    // The folder under test; the filler lives beside it.
    QString path() const { return root_ + QStringLiteral("/app"); }
    QString file(const char* name) const { return QDir(path()).filePath(QString::fromLatin1(name)); }

    // Fills the disk to its last byte.
    bool fill() const
    {
        QFile f(root_ + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'x');
        while (f.write(page) == page.size()) {
        }
        while (f.write("x", 1) == 1) {
        }
        return f.error() == QFileDevice::WriteError || f.error() == QFileDevice::ResourceError;
    }
    bool makeReadOnly() const
    {
        return QFile::setPermissions(path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                                 QFile::ExeUser);
    }
    // True when the folder really refuses a new file (that is, we are not root).
    bool refusesNewFiles() const
    {
        QFile probe(QDir(path()).filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
        return true;
    }
    QStringList entries() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private:
    QString root_;
};

#define REQUIRE_DISK(d) \
    if (!(d).ok())      \
        QFAIL("no small disk: run under tests/platform/with_small_disk.sh --no-root");

// The main window on a program folder of the small disk, in demo mode.
struct Window {
    FakeClock clock;
    ScriptedDialogs dialogs;
    MemoryCommControl comm;
    std::unique_ptr<frmMain> w;
    explicit Window(const QString& appDir) { w = std::make_unique<frmMain>(Services{clock, dialogs, comm, appDir}); }
};

}  // namespace

class SmallDiskTest : public QObject {
    Q_OBJECT
private slots:
    // A file replaced on a full disk keeps every old byte; no temporary file stays behind.
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<QByteArray>("oldBytes");
        QTest::addColumn<QByteArray>("newBytes");
        QTest::newRow("longer") << QByteArray("old contents\r\n") << QByteArray(5000, 'n');
        QTest::newRow("shorter") << QByteArray(5000, 'o') << QByteArray("new\r\n");
        QTest::newRow("same size") << QByteArray(100, 'o') << QByteArray(100, 'n');
        QTest::newRow("no old file") << QByteArray() << QByteArray(80, 'n');
    }
    void fullDiskKeepsOldFile()
    {
        QFETCH(QByteArray, oldBytes);
        QFETCH(QByteArray, newBytes);
        DiskFolder d;
        REQUIRE_DISK(d);
        const QString target = d.file("RA3.CFG");
        if (!oldBytes.isEmpty())
            QVERIFY(WriteAll(target, oldBytes));
        const QStringList before = d.entries();
        QVERIFY(d.fill());

        QString reason;
        QVERIFY(!Write_Whole_File(target, newBytes, &reason));
        QCOMPARE(reason, Disk_Full);
        if (oldBytes.isEmpty())
            QVERIFY(!QFile::exists(target));
        else
            QCOMPARE(ReadAll(target), oldBytes);
        QCOMPARE(d.entries(), before);
    }

    // A folder that refuses new files: an existing writable file is rewritten in place.
    void readOnlyFolderWritesInPlace_data()
    {
        QTest::addColumn<QByteArray>("oldBytes");
        QTest::addColumn<QByteArray>("newBytes");
        QTest::newRow("longer") << QByteArray("old\r\n") << QByteArray(9000, 'n');
        QTest::newRow("shorter") << QByteArray(9000, 'o') << QByteArray("new\r\n");
        QTest::newRow("empty") << QByteArray("old\r\n") << QByteArray();
    }
    void readOnlyFolderWritesInPlace()
    {
        QFETCH(QByteArray, oldBytes);
        QFETCH(QByteArray, newBytes);
        DiskFolder d;
        REQUIRE_DISK(d);
        const QString target = d.file("ra3.ini");
        QVERIFY(WriteAll(target, oldBytes));
        QVERIFY(d.makeReadOnly());
        QVERIFY2(d.refusesNewFiles(), "the folder still takes new files (running as root?)");

        QString reason;
        QVERIFY2(Write_Whole_File(target, newBytes, &reason), qPrintable(reason));
        QCOMPARE(ReadAll(target), newBytes);
        QCOMPARE(d.entries(), QStringList{"ra3.ini"});
        // A file that does not exist cannot be made there: refused, nothing created.
        QVERIFY(!Write_Whole_File(d.file("other.ini"), newBytes, &reason));
        QVERIFY(!QFile::exists(d.file("other.ini")));
    }

    // In place on a full disk: the longer contents do not fit, the old bytes come back.
    void readOnlyFolderFullDiskKeepsOldFile()
    {
        DiskFolder d;
        REQUIRE_DISK(d);
        const QString target = d.file("ra3.ini");
        const QByteArray oldBytes = User_Ini;
        QVERIFY(WriteAll(target, oldBytes));
        QVERIFY(d.makeReadOnly());
        QVERIFY(d.fill());

        QString reason;
        QVERIFY(!Write_Whole_File(target, QByteArray(3 * 4096, 'n'), &reason));
        QCOMPARE(reason, Disk_Full);
        QCOMPARE(ReadAll(target), oldBytes);
    }

    // Exit on a full disk: both files exactly as before; the session file's failure in a
    // box, the settings file's once on standard error and in the status line.
    void exitOnFullDiskKeepsBothFiles()
    {
        DiskFolder d;
        REQUIRE_DISK(d);
        const QByteArray cfg = SessionBytes(d.file("ra3.ini"), "0", "#FALSE#", "7");
        QVERIFY(WriteAll(d.file("RA3.CFG"), cfg));
        QVERIFY(WriteAll(d.file("ra3.ini"), User_Ini));
        Window win(d.path());
        kvtest::Load(*win.w);
        QCOMPARE(win.w->State().Gain, 7.0f);
        kvtest::WindowPeer::state(*win.w).Gain = 12;  // both files would change
        kvtest::WindowPeer::state(*win.w).ClockType = 2;
        QVERIFY(d.fill());

        const QString line = QStringLiteral("Error Saving Settings File %1: %2").arg(d.file("ra3.ini"), Disk_Full);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));  // and fails unless it comes
        win.w->cmdExit_Click();
        QVERIFY(win.w->State().Quit_Flag);
        QCOMPARE(ReadAll(d.file("RA3.CFG")), cfg);
        QCOMPARE(ReadAll(d.file("ra3.ini")), User_Ini);
        QCOMPARE(d.entries(), (QStringList{"RA3.CFG", "ra3.ini"}));
        QCOMPARE(win.dialogs.messages.size(), size_t(1));
        const MessageRequest& session = win.dialogs.messages[0];
        QCOMPARE(session.text, QStringLiteral("Error Saving Session Config File"));
        QCOMPARE(session.title, QStringLiteral("Save Parameters"));
        QCOMPARE(session.icon, MsgIcon::Critical);
        QCOMPARE(kvtest::Child<StatusLine>(*win.w, "statusLine")->noteText(), line);
        // A second write (the exit steps of a signal) says nothing more.
        kvtest::WindowPeer::state(*win.w).ClockType = 1;
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Error Saving Settings File")));
        win.w->Write_Settings();
        QCOMPARE(win.dialogs.messages.size(), size_t(1));
    }

    // A settings file made read-only on purpose (by its owner, or by an administrator
    // beside the program) is left as it is at exit, without a word; the session file is
    // still written.
    void exitLeavesReadOnlySettingsFileQuietly_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only file in a read-only folder") << true;
    }
    void exitLeavesReadOnlySettingsFileQuietly()
    {
        QFETCH(bool, folderReadOnly);
        DiskFolder d;
        REQUIRE_DISK(d);
        QVERIFY(WriteAll(d.file("RA3.CFG"), SessionBytes(d.file("ra3.ini"), "0", "#FALSE#", "7")));
        QVERIFY(WriteAll(d.file("ra3.ini"), User_Ini));
        QVERIFY(QFile::setPermissions(d.file("ra3.ini"), QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                             QFileDevice::ReadOther));
        if (folderReadOnly)
            QVERIFY(d.makeReadOnly());
        QVERIFY2(!QFileInfo(d.file("ra3.ini")).isWritable(), "the file is writable (running as root?)");
        Window win(d.path());
        kvtest::Load(*win.w);
        kvtest::WindowPeer::state(*win.w).Gain = 12;
        kvtest::WindowPeer::state(*win.w).ClockType = 2;  // the settings would change

        win.w->cmdExit_Click();
        QCOMPARE(win.dialogs.messages.size(), size_t(0));
        QCOMPARE(ReadAll(d.file("ra3.ini")), User_Ini);
        QCOMPARE(ReadAll(d.file("RA3.CFG")), SessionBytes(d.file("ra3.ini"), "0", "#FALSE#", "12"));
        QCOMPARE(kvtest::Child<StatusLine>(*win.w, "statusLine")->noteText(), QString());
    }

    // Exit with the program folder read-only and both files writable: both are saved.
    void exitInReadOnlyFolderSavesBothFiles()
    {
        DiskFolder d;
        REQUIRE_DISK(d);
        QVERIFY(WriteAll(d.file("RA3.CFG"), SessionBytes(d.file("ra3.ini"), "0", "#FALSE#", "7")));
        QVERIFY(WriteAll(d.file("ra3.ini"), QByteArray()));
        QVERIFY(d.makeReadOnly());
        QVERIFY2(d.refusesNewFiles(), "the folder still takes new files (running as root?)");
        Window win(d.path());
        kvtest::Load(*win.w);
        kvtest::WindowPeer::state(*win.w).Gain = 12;

        win.w->cmdExit_Click();
        QCOMPARE(win.dialogs.messages.size(), size_t(0));
        QCOMPARE(ReadAll(d.file("RA3.CFG")), SessionBytes(d.file("ra3.ini"), "0", "#FALSE#", "12"));
        QCOMPARE(ReadAll(d.file("ra3.ini")), Default_Ini_Bytes);
    }

    // Save Settings As onto an existing file of a full disk: the file stays, the settings
    // file in use stays the old one, and the user is told.
    void saveSettingsAsOnFullDiskKeepsChosenFile()
    {
        DiskFolder d;
        REQUIRE_DISK(d);
        QVERIFY(WriteAll(d.file("RA3.CFG"), SessionBytes(d.file("ra3.ini"), "0", "#FALSE#", "7")));
        QVERIFY(WriteAll(d.file("other.ini"), User_Ini));
        Window win(d.path());
        kvtest::Load(*win.w);
        QVERIFY(d.fill());

        win.dialogs.fileAnswers.push_back(d.file("other.ini"));
        win.w->mnuSaveSettingsAs_Click();
        QCOMPARE(ReadAll(d.file("other.ini")), User_Ini);
        QCOMPARE(win.w->State().Ini_File, d.file("ra3.ini"));
        QCOMPARE(win.dialogs.messages.size(), size_t(1));
        QCOMPARE(win.dialogs.messages[0].text, Settings_Save_Error_Text(d.file("other.ini"), Disk_Full));
    }
};

QTEST_MAIN(SmallDiskTest)
#include "small_disk_test.moc"
#include "support/WindowParts.h"
