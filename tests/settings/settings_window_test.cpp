// The main window with the settings files: first start in an empty folder, the three
// exit paths, and the File menu items wired to their handlers.

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/DrawSurface.h"
#include "support/LoopDriver.h"
#include "settings/expected_ini.h"
#include "support/WindowFixture.h"

using namespace kv;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray SessionBytes(const QString& ini, const char* port, const char* remote, const char* gain)
{
    return "\"" + ini.toLocal8Bit() + "\"\r\n" + port + "\r\n" + remote + "\r\n" + gain + "\r\n" +
           QByteArray("\"\"\r\n").repeated(10);
}

// A window on an empty program folder with no serial ports; the Retry/Cancel box of
// the search is answered Cancel (demo mode).
using Fixture = kvtest::WindowFixture;

}  // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartInEmptyFolder()
    {
        Fixture f;
        kvtest::Load(*f.w);
        // The session file exists at once, with the defaults.
        QCOMPARE(ReadAll(f.path("RA3.CFG")), SessionBytes(f.path("ra3.ini"), "0", "#FALSE#", "10"));
        QVERIFY(!QFile::exists(f.path("ra3.ini")));
        QCOMPARE(f.w->State().Ini_File, f.path("ra3.ini"));
        QCOMPARE(f.w->State().ClockType, Defaults::ClockType);
        QVERIFY(kvtest::Child<QAction>(*f.w, "mnuSettingsClockAnalogue")->isChecked());

        f.w->cmdExit_Click();
        QVERIFY(f.w->State().Quit_Flag);
        QCOMPARE(ReadAll(f.path("ra3.ini")), Default_Ini_Bytes);
        QCOMPARE(ReadAll(f.path("RA3.CFG")), SessionBytes(f.path("ra3.ini"), "0", "#FALSE#", "10"));
    }

    void startReadsRememberedFiles()
    {
        Fixture f;
        QFile cfg(f.path("RA3.CFG"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(SessionBytes(f.path("mine.ini"), "0", "#FALSE#", "99"));
        cfg.close();
        QFile ini(f.path("mine.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Format]\r\nClockType= 3\r\n");
        ini.close();
        kvtest::Load(*f.w);
        QCOMPARE(f.w->State().Ini_File, f.path("mine.ini"));
        QCOMPARE(f.w->State().Gain, 23.0f);  // clamped
        QCOMPARE(f.w->State().ClockType, int16_t(3));
        // Clock type 3 names no clock: no item of the Clock menu is checked.
        QVERIFY(!kvtest::Child<QAction>(*f.w, "mnuSettingsClockNone")->isChecked());
        QVERIFY(!kvtest::Child<QAction>(*f.w, "mnuSettingsClockDigital")->isChecked());
        QVERIFY(!kvtest::Child<QAction>(*f.w, "mnuSettingsClockAnalogue")->isChecked());
    }

    void everyExitPathWritesBothFiles_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("Exit button") << 0;
        QTest::newRow("File menu Exit") << 1;
        QTest::newRow("close box") << 2;
    }
    void everyExitPathWritesBothFiles()
    {
        QFETCH(int, path);
        Fixture f;
        kvtest::Load(*f.w);
        kvtest::WindowPeer::state(*f.w).Gain = 12.0f;
        kvtest::WindowPeer::state(*f.w).Sensor_Remote = true;
        kvtest::WindowPeer::state(*f.w).Dial_Color = 0x0000FF;
        switch (path) {
        case 0:
            kvtest::Child<QPushButton>(*f.w, "cmdExit")->click();
            break;
        case 1:
            kvtest::Child<QAction>(*f.w, "mnuExit")->trigger();
            break;
        default:
            f.w->show();
            QVERIFY(f.w->close());
            break;
        }
        QVERIFY(f.w->State().Quit_Flag);
        QCOMPARE(ReadAll(f.path("RA3.CFG")), SessionBytes(f.path("ra3.ini"), "0", "#TRUE#", "12"));
        QCOMPARE(ReadAll(f.path("ra3.ini")),
                 QByteArray(Default_Ini_Bytes).replace("Dial_Color= 12632256", "Dial_Color= 255"));
    }

    void fileMenuItemsAreWired()
    {
        Fixture f;
        kvtest::Load(*f.w);
        const QString other = f.path("other.ini");
        f.dialogs.fileAnswers.push_back(other);
        kvtest::Child<QAction>(*f.w, "mnuSaveSettingsAs")->trigger();
        QCOMPARE(f.w->State().Ini_File, other);
        QCOMPARE(ReadAll(other), Default_Ini_Bytes);

        QFile ini(other);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Colors]\r\nBack_Color= 255\r\n");
        ini.close();
        f.dialogs.fileAnswers.push_back(other);
        kvtest::Child<QAction>(*f.w, "mnuLoadSettings")->trigger();
        QCOMPARE(f.w->State().Back_Color, VbColor(255));
        // The window shows the loaded look at once: the dial's panel takes its background.
        const auto* panel = f.w->findChild<DrawSurface*>(QStringLiteral("picMeterPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->backColor(), VbColor(255));
        QCOMPARE(f.dialogs.files.size(), size_t(2));
        QCOMPARE(f.dialogs.files[1].startName, other);

        // The choice is remembered at exit.
        f.w->cmdExit_Click();
        QCOMPARE(ReadAll(f.path("RA3.CFG")), SessionBytes(other, "0", "#FALSE#", "10"));
    }

    // A settings path holding a double quote could not be read back from the session
    // file whole: the choice is refused with a message, by Save As and Load alike, and
    // the settings file stays the one it was, at exit too.
    void pathWithADoubleQuoteIsRefused_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Save Settings As") << true;
        QTest::newRow("Load Settings") << false;
    }

    void pathWithADoubleQuoteIsRefused()
    {
        QFETCH(bool, save);
        Fixture f;
        kvtest::Load(*f.w);
        const QString before = f.w->State().Ini_File;
        const size_t shown = f.dialogs.messages.size();
        const QString quoted = f.path("my \"best\" settings.ini");
        QFile q(quoted);
        QVERIFY(q.open(QIODevice::WriteOnly));
        q.write("[Colors]\r\nBack_Color= 255\r\n");
        q.close();
        f.dialogs.fileAnswers.push_back(quoted);
        (save ? kvtest::Child<QAction>(*f.w, "mnuSaveSettingsAs") : kvtest::Child<QAction>(*f.w, "mnuLoadSettings"))->trigger();
        QCOMPARE(f.dialogs.messages.size(), shown + 1);
        QVERIFY(f.dialogs.messages.back().text.contains(QLatin1Char('"')));
        QCOMPARE(f.dialogs.messages.back().icon, MsgIcon::Exclamation);
        QCOMPARE(f.w->State().Ini_File, before);
        QVERIFY(f.w->State().Back_Color != VbColor(255));
        f.w->cmdExit_Click();
        QCOMPARE(ReadAll(f.path("RA3.CFG")), SessionBytes(before, "0", "#FALSE#", "10"));
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
#include "support/WindowParts.h"
