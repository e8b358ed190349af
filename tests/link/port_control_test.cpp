// The Port menu built from the ports that exist, opening with the line settings and
// the failure message, the port items, and the bytes of the sensor and transparent
// mode commands.

#include <QAction>
#include <QtTest>

#include "link/PortControl.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"

using namespace kv;

namespace {
// Bundles the session state, a memory comm control, scripted dialogs and the menu actions that
// PortControl works on. The control is created last and, through the unique_ptr declared after
// them, destroyed first, so it never outlives the objects it references.
struct Rig {
    SessionState s;
    MemoryCommControl comm;
    ScriptedDialogs dialogs;
    // Parent of every QAction, so the actions are deleted along with the rig.
    QObject owner;
    PortControl::Menus menus;
    std::unique_ptr<PortControl> ports;
    // Counts quitProgram calls, so a test can tell a full quit from a flag set only by markQuit.
    int quits = 0;

    Rig()
    {
        // Index 0 is "None" and 1..20 are the port items, 21 in all.
        for (int i = 0; i <= 20; ++i) {
            menus.portItems[i] = new QAction(i == 0 ? QStringLiteral("None") : QStringLiteral("Comm%1:").arg(i), &owner);
            menus.portItems[i]->setCheckable(true);
        }
        // As the window creates them: "None" hidden, item 1 shown, 2..20 hidden and disabled.
        menus.portItems[0]->setVisible(false);
        for (int i = 2; i <= 20; ++i) {
            menus.portItems[i]->setVisible(false);
            menus.portItems[i]->setEnabled(false);
        }
        menus.sensorLocal = new QAction(&owner);
        menus.sensorRemote = new QAction(&owner);
        menus.transparentMode = new QAction(&owner);
        for (QAction* a : {menus.sensorLocal, menus.sensorRemote, menus.transparentMode})
            a->setCheckable(true);
        ports = std::make_unique<PortControl>(s, comm, dialogs, menus);
        ports->quitProgram = [this] {
            ++quits;
            s.Quit_Flag = true;
        };
        // As the main window marks it during start-up.
        ports->markQuit = [this] { s.Quit_Flag = true; };
    }
    // The captions as read, without the access-key marks.
    QStringList shownItems() const
    {
        // Lists only the visible items, with '&' removed and "(disabled)" added, so each test
        // compares visibility, caption and enabled state in one list.
        QStringList out;
        for (int i = 0; i <= 20; ++i)
            if (menus.portItems[i]->isVisible())
                out << QString(menus.portItems[i]->text()).remove(QLatin1Char('&')) + (menus.portItems[i]->isEnabled() ? "" : "(disabled)");
        return out;
    }
};
}  // namespace

class PortControlTest : public QObject {
    Q_OBJECT
private slots:
    void portMenu_data();
    void portMenu();
    void openAppliesLineSettings();
    void openFailure_data();
    void openFailure();
    void portItemReopens();
    void sensorCommands();
    void transparentMode();
};

void PortControlTest::portMenu_data()
{
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<QStringList>("shown");
    // "None" is shown only when no port is usable.
    QTest::newRow("no ports") << QList<int>{} << QList<int>{} << QStringList{"None"};
    QTest::newRow("ports 2 and 5") << QList<int>{2, 5} << QList<int>{} << QStringList{"Comm2:", "Comm5:"};
    // A port that exists but is busy is left out of the menu, and Port_Exists stays false for it.
    QTest::newRow("busy port left out") << QList<int>{1, 3} << QList<int>{3} << QStringList{"Comm1:"};
    QTest::newRow("twenty ports") << QList<int>{1, 20} << QList<int>{} << QStringList{"Comm1:", "Comm20:"};
}

void PortControlTest::portMenu()
{
    QFETCH(QList<int>, existing);
    QFETCH(QList<int>, busy);
    QFETCH(QStringList, shown);
    Rig r;
    r.comm.existing = std::set<int>(existing.begin(), existing.end());
    r.comm.busy = std::set<int>(busy.begin(), busy.end());
    // Item 2 is checked before probing; afterwards it may stay checked only if port 2 is usable.
    r.menus.portItems[2]->setChecked(true);
    r.ports->Init_Ports();
    QCOMPARE(r.shownItems(), shown);
    for (int i = 0; i <= 20; ++i)
        QCOMPARE(r.s.Port_Exists[i], existing.contains(i) && !busy.contains(i));
    QVERIFY(!r.comm.isOpen());
    QVERIFY(!r.menus.portItems[2]->isChecked() || !r.s.Port_Exists[2]);
    QVERIFY(r.dialogs.messages.empty());  // probing is silent
}

void PortControlTest::openAppliesLineSettings()
{
    Rig r;
    r.comm.existing = {4};
    r.s.Comm_Port = 4;
    // The line settings are 9600 baud, no parity, 8 data bits and 1 stop bit, with no handshaking,
    // and DTR and RTS are raised.
    QVERIFY(r.ports->Com_Open());
    QVERIFY(r.comm.isOpen());
    QCOMPARE(r.comm.CommPort, 4);
    QCOMPARE(r.comm.Settings, QStringLiteral("9600,n,8,1"));
    QCOMPARE(r.comm.Handshaking, 0);
    QCOMPARE(r.comm.InputLen, 1);
    QVERIFY(r.comm.dtr && r.comm.rts);
    // Already open: nothing happens.
    QVERIFY(r.ports->Com_Open());
    // openCount stays 1, which proves that the second Com_Open did not reopen the port.
    QCOMPARE(r.comm.openCount, 1);
    r.ports->Com_Close();
    QVERIFY(!r.comm.isOpen());
    // Port 0 opens nothing.
    r.s.Comm_Port = 0;
    // Port 0 counts as success without opening anything.
    QVERIFY(r.ports->Com_Open());
    QVERIFY(!r.comm.isOpen());
}

void PortControlTest::openFailure_data()
{
    QTest::addColumn<bool>("starting");
    QTest::addColumn<int>("quits");
    QTest::newRow("during start-up search") << true << 0;
    // First_Activate decides the path: during start-up only the quit flag is set, while later
    // quitProgram also runs.
    QTest::newRow("while the loop runs") << false << 1;
}

void PortControlTest::openFailure()
{
    QFETCH(bool, starting);
    QFETCH(int, quits);
    Rig r;
    r.comm.existing = {7};
    r.comm.busy = {7};
    r.s.Comm_Port = 7;
    r.s.First_Activate = starting;
    QVERIFY(!r.ports->Com_Open());
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    const MessageRequest& m = r.dialogs.messages[0];
    // The message names the port and its line settings.
    QCOMPARE(m.text, QStringLiteral("Error Opening Comm7:9600,n,8,1"));
    QCOMPARE(m.title, QStringLiteral("Open Comms Port"));
    QCOMPARE(m.icon, MsgIcon::Critical);
    QCOMPARE(m.buttons, MsgButtons::OK);
    QVERIFY(r.s.Quit_Flag);
    // Once the loop runs, the program quits through the Exit steps.
    QCOMPARE(r.quits, quits);
}

// A port item sets both Port_Setting and Comm_Port and opens that port; choosing another port
// moves the check mark, and choosing 0 closes the port and zeroes both.
void PortControlTest::portItemReopens()
{
    Rig r;
    r.comm.existing = {2, 5};
    r.ports->Init_Ports();
    r.ports->mnuSourcePortComm_Click(2);
    QCOMPARE(r.s.Port_Setting, int16_t(2));
    QCOMPARE(r.s.Comm_Port, int16_t(2));
    QVERIFY(r.comm.isOpen());
    QCOMPARE(r.comm.CommPort, 2);
    r.ports->mnuSourcePortComm_Click(5);
    QCOMPARE(r.comm.CommPort, 5);
    QVERIFY(r.comm.isOpen());
    QVERIFY(r.menus.portItems[5]->isChecked());
    QVERIFY(!r.menus.portItems[2]->isChecked());
    QVERIFY(r.comm.written.isEmpty());  // no handshake, no command
    r.ports->mnuSourcePortComm_Click(0);
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(r.s.Port_Setting, int16_t(0));
    QCOMPARE(r.s.Comm_Port, int16_t(0));
}

// The sensor choice is stored and checked even on a closed port; the commands go out only when the
// port is open, each as its own write.
void PortControlTest::sensorCommands()
{
    Rig r;
    // Closed port (demo mode): the choice is made, nothing goes out, nothing fails.
    r.ports->mnuSourceSensorRemote_Click();
    QVERIFY(r.s.Sensor_Remote);
    QVERIFY(r.menus.sensorRemote->isChecked());
    QVERIFY(!r.menus.sensorLocal->isChecked());
    QVERIFY(r.comm.written.isEmpty());

    r.comm.existing = {1};
    r.s.Comm_Port = 1;
    r.ports->Com_Open();
    r.ports->mnuSourceSensorLocal_Click();
    r.ports->mnuSourceSensorRemote_Click();
    QCOMPARE(r.comm.writes, (std::vector<QByteArray>{"SL\r", "SR\r"}));
    QVERIFY(r.s.Sensor_Remote);
}

// With a closed port the click sends nothing and sets no mark; with an open port the three bytes
// go out as three separate writes, and a repeat sends them again.
void PortControlTest::transparentMode()
{
    Rig r;
    r.ports->mnuTransparentMode_Click();
    QVERIFY(r.comm.written.isEmpty());
    QVERIFY(!r.menus.transparentMode->isChecked());

    r.comm.existing = {1};
    r.s.Comm_Port = 1;
    r.ports->Com_Open();
    r.ports->mnuTransparentMode_Click();
    QCOMPARE(r.comm.writes, (std::vector<QByteArray>{"\xC2", "\xD2", "\r"}));
    QVERIFY(r.menus.transparentMode->isChecked());
    // Choosing it again sends the same three bytes; the mark stays.
    r.ports->mnuTransparentMode_Click();
    QCOMPARE(r.comm.written, QByteArray("\xC2\xD2\r\xC2\xD2\r"));
    QVERIFY(r.menus.transparentMode->isChecked());
}

// Unlike the wire test, this test runs with a full application object.
QTEST_MAIN(PortControlTest)
#include "port_control_test.moc"
