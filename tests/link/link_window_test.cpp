// The link's handlers on the main window (offscreen) with an in-memory port and a fake
// clock: a port that cannot be opened once the loop runs quits the way Exit does, the
// start-up search survives one, and Connect's demo-mode outcome shows on the meter.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "support/LoopDriver.h"
#include "FakeInstrument.h"
#include "settings/SessionFile.h"
#include "support/WindowFixture.h"
#include "support/StoredValues.h"
#include "support/WindowParts.h"
#include "shell/StatusLine.h"

using namespace kv;

namespace {
using Window = kvtest::WindowFixture;
}  // namespace

class LinkWindowTest : public QObject {
    Q_OBJECT
private slots:
    void portThatWillNotOpenInLoopQuitsLikeExit();
    void portThatWillNotOpenDuringStartupDoesNotQuit();
    void connectCancelShowsDemoModeAndFoundHidesIt();
    void streamReachesTheWindow();
    void deviceItemTakesOnlyWhatItCanUse_data();
    void deviceItemTakesOnlyWhatItCanUse();
};

void LinkWindowTest::portThatWillNotOpenInLoopQuitsLikeExit()
{
    Window t;
    kvtest::Load(*t.w);  // no session file: demo mode
    t.w->Prepare_Loop();
    QFile::remove(t.path("RA3.CFG"));
    QFile::remove(t.path("ra3.ini"));
    t.comm.existing = {3};
    t.comm.busy = {3};
    t.w->mnuSourcePortComm_Click(3);
    QCOMPARE(t.dialogs.messages.size(), size_t(1));
    QCOMPARE(t.dialogs.messages[0].text, QStringLiteral("Error Opening Comm3:9600,n,8,1"));
    QVERIFY(t.w->State().Quit_Flag);
    // Both files were written on the way out, as Exit does.
    QVERIFY(QFile::exists(t.path("RA3.CFG")));
    QVERIFY(QFile::exists(t.w->State().Ini_File));
    QCOMPARE(QFileInfo(t.w->State().Ini_File).dir().absolutePath(), QDir(t.dir.path()).absolutePath());
}

void LinkWindowTest::portThatWillNotOpenDuringStartupDoesNotQuit()
{
    Window t;
    // A session file that remembers port 9, which is gone: the search runs.
    SessionState cfg;
    cfg.App_Dir = t.dir.path();
    kvtest::SetSessionDefaults(cfg);
    cfg.Port_Setting = 9;
    QFile f(Session_File_Path(t.dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Format_Session(cfg));
    f.close();
    t.comm.existing = {2, 4};
    // Port 4 is taken by another program while port 2 is being checked.
    t.clock.onAdvance = [&t] { t.comm.busy = {4}; };
    t.dialogs.messageAnswers = {MsgResult::OK, MsgResult::Cancel};
    kvtest::Load(*t.w);
    t.clock.onAdvance = nullptr;
    QCOMPARE(t.dialogs.messages.size(), size_t(2));
    QCOMPARE(t.dialogs.messages[0].text, QStringLiteral("Error Opening Comm4:9600,n,8,1"));
    QVERIFY(t.dialogs.messages[1].text.startsWith(QStringLiteral("Hardware not detected.\r\n")));
    QVERIFY(!t.w->State().Quit_Flag);
    QCOMPARE(t.w->State().Comm_Port, int16_t(0));
}

void LinkWindowTest::connectCancelShowsDemoModeAndFoundHidesIt()
{
    Window t;
    kvtest::Load(*t.w);
    t.w->Prepare_Loop();
    t.dialogs.messageAnswers = {MsgResult::Cancel};
    QVERIFY(kvtest::Connect(*t.w));
    QCOMPARE(t.w->State().Port_Setting, int16_t(0));
    QCOMPARE(kvtest::Child<QLabel>(*t.w, "lblMode")->text(), QStringLiteral("demo mode"));
    QVERIFY(!kvtest::Child<QLabel>(*t.w, "lblMode")->isHidden());
    QVERIFY(kvtest::WindowPeer::splash(*t.w) == nullptr);

    kvtest::FakeInstrument inst(t.comm, t.clock);
    inst.port = 2;
    t.comm.existing = {2};
    QVERIFY(kvtest::Connect(*t.w));
    QCOMPARE(t.w->State().Port_Setting, int16_t(2));
    QVERIFY(kvtest::Child<QLabel>(*t.w, "lblMode")->isHidden());
    QVERIFY(kvtest::Child<QAction>(*t.w, "mnuSourcePortComm", 2)->isChecked());
}

void LinkWindowTest::streamReachesTheWindow()
{
    Window t;
    kvtest::FakeInstrument inst(t.comm, t.clock);
    inst.port = 1;
    inst.frame = "0\r";  // the sensor link is lost
    t.comm.existing = {1};
    kvtest::Load(*t.w);  // demo mode remembered: no search
    t.w->Prepare_Loop();
    QVERIFY(kvtest::Connect(*t.w));
    QCOMPARE(t.w->State().Comm_Port, int16_t(1));
    for (int i = 0; i < 5; ++i)
        kvtest::Pass(*t.w);
    QVERIFY(t.w->State().Data_Ready);
    QCOMPARE(kvtest::Child<QLabel>(*t.w, "lblMode")->text(), QStringLiteral("Link"));
    // Several frames waiting at once raise the lag warning (threshold 1 after start-up).
    t.comm.received += "8000\r8000\r8000\r";
    t.w->Com_Input();
    QVERIFY(t.w->Warning_Opaque());
}

QTEST_MAIN(LinkWindowTest)
#include "link_window_test.moc"
#include "support/WindowParts.h"

// Source > Port > Device… with what a user may type: nothing (cancelled), a path that is
// not there, a file that is no device, a device this user may not open, and a device
// that opens. Only the last is chosen; the others say why and leave the port as it was
// (and the program running).
void LinkWindowTest::deviceItemTakesOnlyWhatItCanUse_data()
{
    QTest::addColumn<QString>("typed");    // "" = the dialog was cancelled; %d = the test's folder
    QTest::addColumn<bool>("refused");     // this user may not open the device
    QTest::addColumn<QString>("message");  // the box's text ("" = none), %1 = the path
    QTest::addColumn<QString>("detailHas");
    QTest::addColumn<int>("port");         // the port chosen after it
    QTest::newRow("cancelled") << "" << false << "" << "" << 0;
    QTest::newRow("not there") << "%d/kelvane3-sim" << false << "%1 is not there." << "simulator runs" << 0;
    QTest::newRow("a file, no device") << "%d/RA3.CFG" << false << "%1 is not a serial device." << "pseudo-terminal" << 0;
    QTest::newRow("a device this user may not open")
        << "/dev/null" << true << "%1 is Comm1 from now on, but it cannot be opened." << "sudo usermod -aG dialout $USER"
        << 0;
    // Port 4 is in use: it goes on in use.
    QTest::newRow("a device this user may not open, another port in use")
        << "/dev/null" << true << "%1 is Comm1 from now on, but it cannot be opened." << "sudo usermod -aG dialout $USER"
        << 4;
    QTest::newRow("a device that opens") << "/dev/null" << false << "" << "" << 1;
    QTest::newRow("a device that opens, typed with spaces around") << "  /dev/null " << false << "" << "" << 1;
}

void LinkWindowTest::deviceItemTakesOnlyWhatItCanUse()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    QFETCH(QString, detailHas);
    QFETCH(int, port);
    Window t;  // no serial port at all
    QVERIFY(kvtest::Load(*t.w));
    t.w->Prepare_Loop();
    if (refused)
        t.comm.refused = {1};
    const bool inUse = refused && port == 4;
    if (inUse) {
        t.comm.existing = {4};
        t.w->Init_Ports();
        t.w->mnuSourcePortComm_Click(4);
        QVERIFY(t.comm.isOpen());
    }
    typed.replace(QLatin1String("%d"), t.dir.path());
    t.dialogs.deviceAnswers = {typed.isEmpty() ? std::nullopt : std::optional<QString>(typed)};
    kvtest::Child<QAction>(*t.w, "mnuSourcePortDevice")->trigger();
    QCOMPARE(t.dialogs.devices.size(), size_t(1));
    QCOMPARE(t.dialogs.devices[0].title, QStringLiteral("Device"));
    QCOMPARE(t.dialogs.devices[0].startFolder, QStringLiteral("/dev"));
    if (message.isEmpty()) {
        QVERIFY(t.dialogs.messages.empty());
    } else {
        QCOMPARE(t.dialogs.messages.size(), size_t(1));
        QCOMPARE(t.dialogs.messages[0].text, message.arg(typed.trimmed()));
        QVERIFY2(t.dialogs.messages[0].detail.contains(detailHas), qPrintable(t.dialogs.messages[0].detail));
    }
    QVERIFY(!t.w->State().Quit_Flag);
    QCOMPARE(int(t.w->State().Port_Setting), port);
    QCOMPARE(int(t.w->State().Comm_Port), port);
    QCOMPARE(t.comm.isOpen(), port != 0);
    // A device given is remembered even when it may not be opened now (Connect tries it
    // once it may); nothing else is.
    const bool remembered = typed.trimmed() == QLatin1String("/dev/null");
    QCOMPARE(t.comm.devices.size(), size_t(remembered ? 1 : 0));
    auto* line = kvtest::Child<kv::StatusLine>(*t.w, "statusLine");
    if (port != 0) {
        QVERIFY(kvtest::Child<QAction>(*t.w, "mnuSourcePortComm", port)->isChecked());
        QCOMPARE(line->linkText(), inUse ? QStringLiteral("Connected: Comm4 (mem:4)")
                                         : QStringLiteral("Connected: Comm1 (/dev/null)"));
    } else if (refused) {
        QVERIFY2(line->noteText().contains(QLatin1String("not in the group dialout")), qPrintable(line->noteText()));
    }
}
