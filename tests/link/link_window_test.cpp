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
