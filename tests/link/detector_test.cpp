// Detection on an in-memory port with a fake instrument and a fake clock: the
// handshake's commands and waits, the three outcomes, the version line, and the
// Connect search with its Retry/Cancel box.

#include <QAction>
#include <QMenu>
#include <QtTest>
#include <functional>

#include "support/FakeClock.h"
#include "FakeInstrument.h"
#include "link/InstrumentDetector.h"
#include "link/PortControl.h"
#include "platform/Dialogs.h"
#include "settings/SessionFile.h"

using namespace kv;
using kvtest::FakeInstrument;

namespace {
// Scripted answers, with a hook that runs when a message box is shown.
struct HookDialogs : ScriptedDialogs {
    // Runs before the scripted answer is taken, so a test can change the port list or the
    // instrument while the box is open and the detector sees those changes once the box returns.
    std::function<void()> onMessage;
    MsgResult message(const MessageRequest& r) override
    {
        if (onMessage)
            onMessage();
        return ScriptedDialogs::message(r);
    }
    using Dialogs::message;
};

// Rig builds one detector together with everything it touches. Declaration order matters: ports
// and det are declared last, so they are destroyed first, while the state, port, clock and dialogs
// they hold references to still exist.
struct Rig {
    SessionState s;
    MemoryCommControl comm;
    FakeClock clock;
    HookDialogs dialogs;
    QObject owner;
    QMenu sensorMenu;
    // Indexed by port number, so items[3] is the Comm3 entry that the tests check. All 21 entries,
    // 0 through 20, are filled in the constructor.
    std::array<QAction*, 21> items{};
    std::unique_ptr<PortControl> ports;
    std::unique_ptr<InstrumentDetector> det;
    QStringList info;
    int splashShown = 0, splashClosed = 0;

    Rig()
    {
        clock.processQtEvents = false;
        for (int i = 0; i <= 20; ++i) {
            // Each action is parented to owner, which deletes it; the array holds only plain
            // pointers.
            items[i] = new QAction(&owner);
            items[i]->setCheckable(true);
        }
        // The sensor menu starts hidden and disabled, so a test can tell whether detection showed
        // it: quietInstrumentIsFound expects it shown, and the versionLine rows expect it per
        // line.
        sensorMenu.menuAction()->setVisible(false);
        sensorMenu.menuAction()->setEnabled(false);
        PortControl::Menus pm;
        pm.portItems = items;
        // Built before det, which takes *ports.
        ports = std::make_unique<PortControl>(s, comm, dialogs, pm);
        det = std::make_unique<InstrumentDetector>(s, comm, clock, dialogs, *ports,
                                                   InstrumentDetector::Menus{items, &sensorMenu});
        // The splash hooks only record what they are given, for the info, splashShown and
        // splashClosed checks.
        det->splashInfo = [this](const QString& t) { info << t; };
        det->showSplash = [this] { ++splashShown; };
        det->closeSplash = [this] { ++splashClosed; };
        // Values that detection must either overwrite or leave alone, so each test can tell which
        // happened. Version_Text also ends up in the message box title, as
        // connectWithNoPortsOffersDemoMode shows ("RA3 Version 2.0.4").
        s.Version_Text = QStringLiteral("Version 2.0.4");
        s.Serial_Number = "old serial";
        s.Boot_Version = "old boot";
        s.Firmware_Version = "old firmware";
    }
    // Detection on Comm_Port, the clock moved on until it ends.
    bool check(QString& reason)
    {
        bool done = false, found = false;
        det->Check_Version([&](bool f, const QString& why) {
            done = true;
            found = f;
            reason = why;
        });
        // Moves the fake clock until the result callback has run. If runUntil reports failure
        // within the 30.0 limit, qFatal ends the whole run rather than reading unset results.
        if (!clock.runUntil([&] { return done; }, 30.0))
            qFatal("the handshake did not end");
        return found;
    }
    // Source > Connect, the clock moved on until the search ends.
    void connect()
    {
        bool done = false;
        det->mnuSourceConnect_Click([&](bool) { done = true; });
        // A longer limit than check(), because the search may try several ports and wait on each.
        if (!clock.runUntil([&] { return done; }, 300.0))
            qFatal("the search did not end");
    }
    void on(int port)
    {
        // Makes the port the only one present, and points both the remembered and the current port
        // at it.
        comm.existing = {port};
        s.Port_Setting = s.Comm_Port = static_cast<int16_t>(port);
    }
};
}  // namespace

class DetectorTest : public QObject {
    Q_OBJECT
private slots:
    void quietInstrumentIsFound();
    void streamingInstrumentIsQuietedFirst();
    void instrumentThatWillNotStop();
    void noVersionAnswer();
    void versionLine_data();
    void versionLine();
    void connectFindsTheAnsweringPort();
    void connectWithNoPortsOffersDemoMode();
    void connectRetryFindsNewPort();
    void connectStopsWhenPortCannotOpenInLoop();
    void goneJustAfterTheRunCommand_data();
    void goneJustAfterTheRunCommand();
    void searchKeepsTheRememberedPortForTheSessionFile_data();
    void searchKeepsTheRememberedPortForTheSessionFile();
};

void DetectorTest::quietInstrumentIsFound()
{
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    inst.port = 3;
    r.on(3);
    const double t0 = r.clock.monotonic();
    QString reason = "unset";
    QVERIFY(r.check(reason));
    QCOMPARE(reason, QStringLiteral("OK"));
    QCOMPARE(r.info, QStringList{"Checking Port 3 for Hardware"});
    // Nothing was waiting on the line, so the detector sends no "H" before "V".
    QCOMPARE(inst.commands, (QStringList{"V\r", "R\r"}));  // a silent line is not quieted
    QVERIFY(r.comm.isOpen());
    QVERIFY(inst.streaming);
    QCOMPARE(r.s.Model_Number, int16_t(3));
    QCOMPARE(r.s.Serial_Number, QStringLiteral("KV3A12"));
    QCOMPARE(r.s.Boot_Version, QStringLiteral("1.2"));
    QCOMPARE(r.s.Firmware_Version, QStringLiteral("3.04"));
    QVERIFY(r.items[3]->isChecked());
    QVERIFY(r.sensorMenu.menuAction()->isVisible() && r.sensorMenu.menuAction()->isEnabled());
    // Waits: 54 ticks, 0.5 s for the answer, 10 ticks after the run command.
    const double took = r.clock.monotonic() - t0;
    // Worked bounds: 54*0.054 + 0.5 + 10*0.054 = 2.916 + 0.5 + 0.54 = 3.956 s at least, and under
    // 4.056 s.
    QVERIFY2(took >= 54 * 0.054 + 0.5 + 10 * 0.054 - 1e-6, qPrintable(QString::number(took)));
    QVERIFY2(took < 54 * 0.054 + 0.5 + 10 * 0.054 + 0.1, qPrintable(QString::number(took)));
}

void DetectorTest::streamingInstrumentIsQuietedFirst()
{
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    // The instrument is already streaming and a frame is already waiting, so the detector must
    // quiet the line with "H" before it asks for the version.
    inst.streaming = true;
    r.on(1);
    r.comm.received = "8000\r";  // still coming from an earlier run
    QString reason;
    QVERIFY(r.check(reason));
    QCOMPARE(inst.commands, (QStringList{"H\r", "V\r", "R\r"}));
    QCOMPARE(reason, QStringLiteral("OK"));
}

void DetectorTest::instrumentThatWillNotStop()
{
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    inst.streaming = true;
    // The instrument ignores "H". The detector gives up after at least two tries, never sends "V",
    // closes the port and leaves the version fields untouched.
    inst.obeyQuiet = false;
    r.on(1);
    QString reason;
    QVERIFY(!r.check(reason));
    QCOMPARE(reason, QStringLiteral("Transmit Error, check hardware connections"));
    QVERIFY(!r.comm.isOpen());
    QVERIFY(!inst.commands.contains("V\r"));
    QVERIFY(inst.commands.count("H\r") >= 2);
    QCOMPARE(r.s.Serial_Number, QStringLiteral("old serial"));
}

void DetectorTest::noVersionAnswer()
{
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    // The version question goes unanswered, so only "V" is sent, the port is closed and the port
    // item stays unchecked.
    inst.answerVersion = false;
    r.on(2);
    QString reason;
    QVERIFY(!r.check(reason));
    QCOMPARE(reason, QStringLiteral("Hardware not detected."));
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(inst.commands, QStringList{"V\r"});
    QCOMPARE(r.s.Model_Number, int16_t(0));
    QCOMPARE(r.s.Firmware_Version, QStringLiteral("old firmware"));
    QVERIFY(!r.items[2]->isChecked());
}

void DetectorTest::versionLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("sensorMenu");
    // In these rows the model is the digit after "KV" in the serial, and 0 when that character is
    // not a digit. The sensor menu is shown only on the model 3 rows.
    QTest::newRow("model 3") << QByteArray("V,KV3A12,1.2,3.04\r") << true << 3 << "KV3A12" << "1.2" << "3.04" << true;
    // Spaces and a stray newline around the fields are dropped, and the firmware field stops at
    // the space before "beta".
    QTest::newRow("dropped characters") << QByteArray("V,KV3A12, 1.2,\n3.04 beta\r") << true << 3 << "KV3A12" << "1.2"
                                        << "3.04" << true;
    // With no second comma the serial is read, the boot version keeps its old value and the
    // firmware becomes empty.
    QTest::newRow("no second comma") << QByteArray("V,KV2B7,1.5\r") << true << 2 << "KV2B7" << "old boot" << ""
                                     << false;
    QTest::newRow("no comma after serial") << QByteArray("V,KV2B7\r") << true << 2 << "old serial" << "old boot" << ""
                                           << false;
    QTest::newRow("lower-case v") << QByteArray("v,KV3A12,1.2,3.04\r") << false << 0 << "old serial" << "old boot"
                                  << "old firmware" << false;
    QTest::newRow("non-digit model") << QByteArray("V,KV?A12,1.2,3.04\r") << true << 0 << "KV?A12" << "1.2" << "3.04"
                                     << false;
    // A line that never gets its CR is still read from what arrived, but the sensor menu stays
    // hidden.
    QTest::newRow("no carriage return in time") << QByteArray("V,KV4,1,2") << true << 4 << "KV4" << "1" << "2" << false;
    QTest::newRow("nothing") << QByteArray() << false << 0 << "old serial" << "old boot" << "old firmware" << false;
}

void DetectorTest::versionLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(int, model);
    QFETCH(QString, serial);
    QFETCH(QString, boot);
    QFETCH(QString, firmware);
    QFETCH(bool, sensorMenu);
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    // What follows the line is not part of it.
    inst.versionLine = line.endsWith('\r') ? line + "8000\r" : line;
    r.on(1);
    const double t0 = r.clock.monotonic();
    QString reason;
    QCOMPARE(r.check(reason), valid);
    QCOMPARE(r.s.Model_Number, int16_t(model));
    QCOMPARE(r.s.Serial_Number, serial);
    QCOMPARE(r.s.Boot_Version, boot);
    QCOMPARE(r.s.Firmware_Version, firmware);
    QCOMPARE(r.sensorMenu.menuAction()->isVisible(), sensorMenu);
    // The line is read for at most 0.2 s after the 0.5 s wait.
    const double longest = Handshake::kSettle + Handshake::kVersionWait + Handshake::kVersionLimit
                           + (valid ? Handshake::kRunWait : 0.0) + 0.02;
    // The last term, 0.02, is one default frame interval of slack.
    QVERIFY2(r.clock.monotonic() - t0 <= longest, qPrintable(QString::number(r.clock.monotonic() - t0)));
}

void DetectorTest::connectFindsTheAnsweringPort()
{
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    inst.port = 5;
    // Port 2 is tried and stays silent, and port 5 answers. The info list shows port 9 is never
    // tried once a port answers.
    r.comm.existing = {2, 5, 9};
    r.s.First_Activate = false;
    r.connect();
    QCOMPARE(r.s.Port_Setting, int16_t(5));
    QCOMPARE(r.s.Comm_Port, int16_t(5));
    QVERIFY(r.comm.isOpen());
    QCOMPARE(r.comm.CommPort, 5);
    QCOMPARE(r.info, (QStringList{"Checking Port 2 for Hardware", "Checking Port 5 for Hardware"}));
    QVERIFY(r.dialogs.messages.empty());
    QCOMPARE(r.splashShown, 1);
    QCOMPARE(r.splashClosed, 1);
}

void DetectorTest::connectWithNoPortsOffersDemoMode()
{
    Rig r;
    r.comm.existing = {};
    r.s.Port_Setting = r.s.Comm_Port = 4;
    // Cancel in the Retry/Cancel box chooses demo mode, which sets both the remembered and the
    // current port to 0.
    r.dialogs.messageAnswers = {MsgResult::Cancel};
    r.connect();
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    const MessageRequest& m = r.dialogs.messages[0];
    QCOMPARE(m.text, QStringLiteral("\r\nCheck connection and Retry, or Cancel to run in demo mode."));
    QCOMPARE(m.title, QStringLiteral("RA3 Version 2.0.4"));
    QCOMPARE(m.buttons, MsgButtons::RetryCancel);
    QCOMPARE(m.icon, MsgIcon::Critical);
    QCOMPARE(r.info, QStringList{"No Hardware Detected"});
    QCOMPARE(r.s.Port_Setting, int16_t(0));
    QCOMPARE(r.s.Comm_Port, int16_t(0));
    QCOMPARE(r.splashClosed, 1);
}

void DetectorTest::connectRetryFindsNewPort()
{
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    inst.port = 6;
    inst.answerVersion = false;
    r.comm.existing = {6};
    r.dialogs.messageAnswers = {MsgResult::Retry};
    // While the box is up the instrument is switched on and a second port appears.
    r.dialogs.onMessage = [&] {
        inst.answerVersion = true;
        r.comm.existing = {3, 6};
    };
    r.connect();
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    QVERIFY(r.dialogs.messages[0].text.startsWith(QStringLiteral("Hardware not detected.\r\n")));
    QCOMPARE(r.s.Port_Setting, int16_t(6));
    QVERIFY(r.s.Port_Exists[3]);
    QVERIFY(r.comm.isOpen());
}

void DetectorTest::connectStopsWhenPortCannotOpenInLoop()
{
    Rig r;
    r.comm.existing = {2, 4};
    r.s.First_Activate = false;
    int quits = 0;
    r.ports->quitProgram = [&] {
        ++quits;
        r.s.Quit_Flag = true;
    };
    // Port 2 is taken by another program after the ports were probed.
    r.dialogs.onMessage = nullptr;
    // Marks port 2 busy when the search's splash opens, after the ports were probed. Opening it
    // fails, quitProgram runs once, and port 4 is never tried.
    r.det->showSplash = [&] { r.comm.busy = {2}; };
    r.connect();
    QCOMPARE(quits, 1);
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Error Opening Comm2:9600,n,8,1"));
    QCOMPARE(r.info, QStringList{"Checking Port 2 for Hardware"});  // port 4 is not tried
}

// The instrument goes away while the handshake waits after the run command, or before
// it answers at all: identified and lost (its device to be looked for again), or not
// found.
void DetectorTest::goneJustAfterTheRunCommand_data()
{
    QTest::addColumn<QString>("after");  // the command after which the port goes; "" = it stays
    QTest::addColumn<double>("delay");   // seconds after it
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("lost");
    QTest::newRow("stays") << "" << 0.0 << true << false;
    // The port goes 0.08 s after "R": the instrument was already identified, so found is true and
    // the device is recorded as lost.
    QTest::newRow("80 ms after R") << "R\r" << 0.08 << true << true;
    QTest::newRow("at once after R") << "R\r" << 0.0 << true << true;
    QTest::newRow("before the version answer") << "V\r" << 0.0 << false << false;
}

void DetectorTest::goneJustAfterTheRunCommand()
{
    QFETCH(QString, after);
    QFETCH(double, delay);
    QFETCH(bool, found);
    QFETCH(bool, lost);
    Rig r;
    FakeInstrument inst(r.comm, r.clock);
    r.on(1);
    double seenAt = -1;
    // Replaces the hook FakeInstrument installed, so it calls inst.step() itself to keep the
    // instrument answering.
    r.clock.onAdvance = [&] {
        inst.step();
        if (after.isEmpty())
            return;
        // Records the clock time at which the chosen command first shows up among the instrument's
        // commands.
        if (seenAt < 0 && inst.commands.contains(after))
            seenAt = r.clock.monotonic();
        // The isOpen() check makes the unplug happen only once, however many more steps follow.
        if (seenAt >= 0 && r.clock.monotonic() - seenAt >= delay && r.comm.isOpen()) {
            r.comm.received.clear();  // what waited goes with the device
            r.comm.unplug();
        }
    };
    QString reason;
    QCOMPARE(r.check(reason), found);
    QCOMPARE(r.comm.isOpen(), found && !lost);
    // "mem:1" is how the in-memory port 1 is named as the device to look for again; the string is
    // empty when nothing was lost.
    QCOMPARE(r.det->Lost_Device(), lost ? QStringLiteral("mem:1") : QString());
    // Puts back a hook that uses only inst, so the clock no longer holds references to this test's
    // after and seenAt.
    r.clock.onAdvance = [&] { inst.step(); };
}

// While the search tries port after port, and while its Retry/Cancel box is open, the
// session file would keep the port the search started from; the user's choice (a port
// found, demo mode) replaces it, a search given up leaves it.
void DetectorTest::searchKeepsTheRememberedPortForTheSessionFile_data()
{
    QTest::addColumn<bool>("giveUp");  // the program ends while the box is open
    QTest::addColumn<int>("finalPort");
    QTest::newRow("Cancel chooses demo mode") << false << 0;
    QTest::newRow("given up while the box is open") << true << 3;
}

void DetectorTest::searchKeepsTheRememberedPortForTheSessionFile()
{
    QFETCH(bool, giveUp);
    QFETCH(int, finalPort);
    Rig r;
    // The remembered port 3 is not among the existing ports, and no instrument answers on 1 or 5,
    // so the search ends in the box.
    r.comm.existing = {1, 5};  // nothing answers there; the remembered port 3 is not there
    r.s.Port_Setting = r.s.Comm_Port = 3;
    r.s.Ini_File = QStringLiteral("/p/ra3.ini");
    // Writes the state with Format_Session and parses it back, giving the port a session file
    // saved at that moment would hold, or -1 if parsing fails.
    auto saved = [&] {
        const std::optional<StoredSession> v = Parse_Session(Format_Session(r.s), QStringLiteral("/p"));
        return v ? int(v->port) : -1;
    };
    QList<int> savedWhileOpen, triedWhileOpen;
    r.dialogs.messageAnswers = {MsgResult::Cancel};
    r.dialogs.onMessage = [&] {
        savedWhileOpen << saved();
        triedWhileOpen << r.s.Port_Setting;
        // Cancelling from inside the box stands for the program ending while the box is open. The
        // port then stays at 3 instead of Cancel's 0.
        if (giveUp)
            r.det->cancel();
    };
    r.ports->Init_Ports();
    r.det->Search_Ports(false, [](bool) {});
    // The search is started directly and the clock runs until busy() turns false, with 60.0 as the
    // limit.
    QVERIFY(r.clock.runUntil([&] { return !r.det->busy(); }, 60.0));
    QCOMPARE(triedWhileOpen, QList<int>{5});  // the last port tried
    QCOMPARE(savedWhileOpen, QList<int>{3});
    QCOMPARE(int(r.s.Port_Setting), finalPort);
    QCOMPARE(saved(), finalPort);
}

// QTEST_MAIN rather than the GUI-less form, because Rig builds a QMenu, which is a widget.
QTEST_MAIN(DetectorTest)
#include "detector_test.moc"
