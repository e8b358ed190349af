// The About box (versions, captions, system-information button) and the main window's
// Tools > Upgrade Firmware and Help > About handlers.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "support/WindowFixture.h"
#include "upgrade/frmAbout.h"
#include "upgrade/frmUpgrade.h"
#include "support/WindowParts.h"

using namespace kv;

namespace {

using Window = kvtest::WindowFixture;

// Runs `check` on the modal dialog of type T once it is up, then closes it.
template <typename T>
void WhenModal(std::function<void(T*)> check, bool* seen)
{
    // A zero-delay timer fires only once an event loop runs. Here that loop is the modal dialog's
    // own, entered by the action triggered after this call, so `check` sees the dialog while it is
    // up.
    QTimer::singleShot(0, [check, seen] {
        // The cast gives null when no modal widget is up or when it is of another type. `seen`
        // then stays false and the caller's QVERIFY(seen) fails.
        auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        *seen = dlg != nullptr;
        if (dlg) {
            check(dlg);
            // Rejecting ends the modal loop, so the trigger that opened the dialog returns.
            // Without it the test would wait on the dialog for ever.
            dlg->reject();
        }
    });
}

}  // namespace

// Builds some dialogs directly from a bare SessionState and drives others through a
// WindowFixture's menu actions. Scripted dialogs record every message box instead of showing it.
class AboutAndMenuTest : public QObject {
    Q_OBJECT
private slots:
    // The second row checks that, before any instrument has answered, the three version labels
    // show empty text rather than placeholders.
    void aboutShowsVersions_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("instrument answered") << "KV3A12" << "1.2" << "3.04";
        QTest::newRow("no instrument yet") << "" << "" << "";
    }
    // The captions and the software version "2.0.4" are fixed. Only the serial, boot and firmware
    // labels follow the SessionState handed to the constructor.
    void aboutShowsVersions()
    {
        QFETCH(QString, serial);
        QFETCH(QString, boot);
        QFETCH(QString, firmware);
        SessionState state;
        state.Serial_Number = serial;
        state.Boot_Version = boot;
        state.Firmware_Version = firmware;
        ScriptedDialogs dialogs;
        frmAbout about(state, dialogs, SysInfoLauncher{});
        QCOMPARE(about.windowTitle(), QString("About Kelvane 3"));
        QCOMPARE(about.lblTitle->text(), QString("Kelvane"));
        QCOMPARE(about.Label5->text(), QString("Software Version:"));
        QCOMPARE(about.lblSoft->text(), QString("2.0.4"));
        QCOMPARE(about.Label4->text(), QString("Hardware Serial Number:"));
        QCOMPARE(about.lblhard->text(), serial);
        QCOMPARE(about.Label3->text(), QString("Boot Loader Version:"));
        QCOMPARE(about.lblBoot->text(), boot);
        QCOMPARE(about.Label2->text(), QString("Firmware Version:"));
        QCOMPARE(about.lblFirm->text(), firmware);
        QVERIFY(about.lblDisclaimer->text().startsWith("Warning: "));
        QCOMPARE(about.cmdOK->text(), QString("OK"));
        QCOMPARE(about.cmdSysInfo->text(), QString("&System Info..."));
        QVERIFY(!about.picIcon->pixmap().isNull());
    }

    void iconIsDrawn()
    {
        // In the 48-pixel image, (24, 24) is the centre, which lies on the hub. (24, 40) is 16
        // pixels below it, on the grey face but off the hub. (0, 0) lies outside the round face.
        const QImage icon = DrawAboutIcon(48).toImage();
        // Transparent corner, grey face, black hub in the middle.
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(icon.pixelColor(24, 40).rgb(), QColor(0xC0, 0xC0, 0xC0).rgb());
        QCOMPARE(icon.pixelColor(24, 24).rgb(), QColor(Qt::black).rgb());
    }

    // The system-information button: started when a tool is found and starts; the
    // message otherwise.
    void sysInfo_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("message");
        QTest::newRow("tool found and started") << true << true << false;
        QTest::newRow("no tool installed") << false << false << true;
        QTest::newRow("tool found but fails to start") << true << false << true;
    }
    void sysInfo()
    {
        QFETCH(bool, found);
        QFETCH(bool, starts);
        QFETCH(bool, message);
        SessionState state;
        ScriptedDialogs dialogs;
        QList<SysInfoCommand> started;
        // The first function finds the tool (nullopt when none is installed), and the second
        // starts it and reports success. Every command the dialog tries to start is recorded in
        // `started`.
        SysInfoLauncher launcher{
            [found]() -> std::optional<SysInfoCommand> {
                if (!found)
                    return std::nullopt;
                return SysInfoCommand{"/usr/bin/sysinfo-tool", {"--fixed"}};
            },
            [&started, starts](const SysInfoCommand& c) {
                started << c;
                return starts;
            }};
        frmAbout about(state, dialogs, launcher);
        about.cmdSysInfo->click();
        // The start function is called only when a tool was found. The message appears when
        // nothing was found or the start failed: row three gives one start and one message.
        QCOMPARE(started.size(), found ? 1 : 0);
        if (found) {
            QCOMPARE(started[0].program, QString("/usr/bin/sysinfo-tool"));
            QCOMPARE(started[0].arguments, QStringList{"--fixed"});
        }
        QCOMPARE(dialogs.messages.size(), size_t(message ? 1 : 0));
        if (message) {
            QCOMPARE(dialogs.messages[0].text, QString("System Information Is Unavailable At This Time"));
            QCOMPARE(dialogs.messages[0].buttons, MsgButtons::OK);
        }
    }

    // Clicking OK must both hide the shown dialog and leave it Accepted.
    void okCloses()
    {
        SessionState state;
        ScriptedDialogs dialogs;
        frmAbout about(state, dialogs, SysInfoLauncher{});
        about.show();
        QVERIFY(about.isVisible());
        about.cmdOK->click();
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    // The About box opened from Help must read the window's own state, so values set through
    // WindowPeer show up in its labels.
    void helpAboutShowsTheWindowState()
    {
        Window t;
        kvtest::WindowPeer::state(*t.w).Serial_Number = "KV3A12";
        kvtest::WindowPeer::state(*t.w).Boot_Version = "1.2";
        kvtest::WindowPeer::state(*t.w).Firmware_Version = "3.04";
        bool seen = false;
        QString soft, hard, boot, firm;
        WhenModal<frmAbout>(
            [&](frmAbout* a) {
                soft = a->lblSoft->text();
                hard = a->lblhard->text();
                boot = a->lblBoot->text();
                firm = a->lblFirm->text();
            },
            &seen);
        // trigger() returns only after the modal dialog has been rejected by the WhenModal timer.
        kvtest::Child<QAction>(*t.w, "mnuhelpAbout")->trigger();
        QVERIFY(seen);
        QCOMPARE(soft, QString("2.0.4"));
        QCOMPARE(hard, QString("KV3A12"));
        QCOMPARE(boot, QString("1.2"));
        QCOMPARE(firm, QString("3.04"));
    }

    // Without an existing port the upgrade never starts: only the one message.
    void upgradeNeedsAPort_data()
    {
        // Port 0 is the demo setting. In the second row port 3 is chosen, but only port 5 is
        // marked as existing in Port_Exists.
        QTest::addColumn<int>("commPort");
        QTest::addColumn<int>("existing");
        QTest::newRow("demo mode, port 0") << 0 << 0;
        QTest::newRow("port 3 not on this machine") << 3 << 5;
    }
    void upgradeNeedsAPort()
    {
        QFETCH(int, commPort);
        QFETCH(int, existing);
        Window t;
        kvtest::WindowPeer::state(*t.w).Comm_Port = int16_t(commPort);
        // With `existing` at 0, no entry of Port_Exists is set by the test.
        if (existing)
            kvtest::WindowPeer::state(*t.w).Port_Exists[existing] = true;
        kvtest::Child<QAction>(*t.w, "mnuToolsUpgrade")->trigger();
        QCOMPARE(t.dialogs.messages.size(), size_t(1));
        QCOMPARE(t.dialogs.messages[0].text, QString("Must select comms port using RA3 option from Source Menu"));
        QCOMPARE(t.dialogs.messages[0].icon, MsgIcon::Information);
        QCOMPARE(t.dialogs.messages[0].buttons, MsgButtons::OK);
        QCOMPARE(t.dialogs.messages[0].title, QString("Firmware Upgrade"));
        // No bytes were written, so no handshake was attempted before the message.
        QVERIFY(t.comm.writes.empty());
    }

    // Port 4 is made to exist both in the in-memory port and in the window's state, and is opened
    // as the main window would have it. The single scripted Cancel declines the warning.
    void upgradeStartsWithAPort()
    {
        Window t;
        t.comm.existing = {4};
        kvtest::WindowPeer::state(*t.w).Comm_Port = 4;
        kvtest::WindowPeer::state(*t.w).Port_Exists[4] = true;
        t.comm.CommPort = 4;
        QVERIFY(t.comm.open());
        t.dialogs.messageAnswers = {MsgResult::Cancel};  // decline the warning
        // If a modal dialog were left up, this guard closes it after 5 s instead of letting the
        // test hang. guard.isActive() afterwards proves it never had to fire.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* d = QApplication::activeModalWidget())
                d->close();
        });
        guard.start(5000);
        t.w->mnuToolsUpgrade_Click();
        // The upgrade runs on from the event loop; its dialog closes on its own and goes.
        QTRY_VERIFY(!t.w->findChild<frmUpgrade*>());
        QVERIFY(guard.isActive());
        QCOMPARE(t.dialogs.messages.size(), size_t(1));
        QVERIFY(t.dialogs.messages[0].text.startsWith("Warning! Starting firmware upgrade"));
        QCOMPARE(t.dialogs.messages[0].title, QString("Firmware Upgrade"));
        // Loading the dialog closed the window's port, and declining the warning does not reopen
        // it.
        QVERIFY(!t.comm.isOpen());  // the dialog took the port from the main window
        QVERIFY(t.comm.writes.empty());
    }

    // While another part talks to the instrument itself (a search holds the port), the
    // upgrade does not start: no warning, no dialog, nothing written.
    void upgradeWaitsForAHeldPort()
    {
        Window t;
        t.comm.existing = {4};
        kvtest::WindowPeer::state(*t.w).Comm_Port = 4;
        kvtest::WindowPeer::state(*t.w).Port_Exists[4] = true;
        t.comm.CommPort = 4;
        QVERIFY(t.comm.open());
        {
            // While this RawHold lives, the port counts as held. Its destructor at the end of the
            // block releases the port for the second attempt.
            CommControl::RawHold search(t.comm);
            t.w->mnuToolsUpgrade_Click();
            // Running the event loop briefly gives a deferred start the chance to show itself, so
            // its absence is meaningful.
            QTest::qWait(20);
            QVERIFY(!t.w->findChild<frmUpgrade*>());
            QVERIFY(t.dialogs.messages.empty());
        }
        // Only one answer is scripted, so the upgrade that now starts is declined at its warning.
        t.dialogs.messageAnswers = {MsgResult::Cancel};  // free again: it starts (and is declined)
        t.w->mnuToolsUpgrade_Click();
        // The warning comes from the event loop rather than from the click, hence the polling
        // comparison.
        QTRY_COMPARE(t.dialogs.messages.size(), size_t(1));
        QTRY_VERIFY(!t.w->findChild<frmUpgrade*>());
        QVERIFY(t.comm.writes.empty());
    }

    // The Tools menu is neither visible nor enabled, yet its Upgrade action exists and keeps its
    // caption ending in a single ellipsis character.
    void toolsMenuStaysHidden()
    {
        Window t;
        QVERIFY(!kvtest::Child<QMenu>(*t.w, "mnuTools")->menuAction()->isVisible());
        QVERIFY(!kvtest::Child<QMenu>(*t.w, "mnuTools")->menuAction()->isEnabled());
        QCOMPARE(kvtest::Child<QAction>(*t.w, "mnuToolsUpgrade")->text(), QStringLiteral("&Upgrade Firmware\u2026"));
    }
};

// QTEST_MAIN creates the QApplication that the window, the modal dialogs and
// QApplication::activeModalWidget need.
QTEST_MAIN(AboutAndMenuTest)
#include "about_and_menu_test.moc"
