// The firmware upgrade and the About box against the instrument simulator over a
// pseudo-terminal, through the main window's handlers, its real serial control and the
// real clock. The simulator's command log shows exactly what reached the instrument.

#include <QApplication>
#include <QElapsedTimer>
#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "link_sim.h"
#include "link/InstrumentDetector.h"
#include "support/LoopDriver.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "shell/frmMain.h"
#include "upgrade/frmAbout.h"
#include "upgrade/frmUpgrade.h"

using namespace kv;

namespace {

const QByteArray L1 = ":10010000214601360121470136007EFE09D2190140";
const QByteArray L2 = ":100110002146017E17C20001FF5F16002148011928";
const QByteArray End = ":00000001FF";

// The simulator linked into a temporary folder, with a ports.map that makes it port 1.
struct Simulator {
    QTemporaryDir dir;
    kvtest::SimProcess proc{dir.path()};

    // The port map is written only when the process has started, because && stops at the first
    // failure. The result is true only if both steps succeed.
    bool start(const QStringList& extra) { return proc.start(extra) && proc.mapAsPort(1); }
    QStringList commands() const { return proc.commands(); }
};

// The main window on the simulator's port, as the program builds it.
struct Program {
    SystemClock clock;
    ScriptedDialogs dialogs;
    QtCommControl comm;
    frmMain w;
    // The frmMain holds references to clock, dialogs and comm. These members are declared before
    // w, so they are built first; moving w above them would hand it unbuilt objects.
    explicit Program(const QString& dir) : comm(dir), w(Services{clock, dialogs, comm, dir})
    {
        // Init_Ports looks up the ports of the folder, where the simulator was mapped as port 1.
        // Both the current port and the setting are then pointed at that port.
        w.Init_Ports();
        kvtest::WindowPeer::state(w).Comm_Port = kvtest::WindowPeer::state(w).Port_Setting = 1;
    }
    // Collects the text of every message the scripted dialogs showed, in order. The tests compare
    // the last one to the upgrade's verdict.
    QStringList texts() const
    {
        QStringList out;
        for (const auto& m : dialogs.messages)
            out << m.text;
        return out;
    }
};

// Chooses Tools > Upgrade Firmware; the upgrade runs on from the event loop, and this
// returns once its dialog has closed and gone.
void Upgrade(Program& p)
{
    p.w.mnuToolsUpgrade_Click();
    // QTRY polls while processing events, so the upgrade keeps advancing from the event loop
    // during this wait. The check fails if the dialog is still there after 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(!p.w.findChild<frmUpgrade*>(), 60000);
}

QString Logged(const QByteArray& line)
{
    // Gives the form in which the simulator logs a sent line: the line's text followed by an
    // escaped CR.
    return QString::fromLatin1(line) + "\\r";
}

}  // namespace

class UpgradeE2ETest : public QObject {
    Q_OBJECT
private slots:
    void upload_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<MsgResult>>("answers");  // after warning, select and ready
        QTest::addColumn<QStringList>("lines");          // logged after the entry bytes
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<double>("minSeconds");
        using A = QList<MsgResult>;
        const QByteArray three = L1 + "\r\n" + L2 + "\r\n" + End + "\r\n";
        QTest::newRow("three lines with the end record")
            << QStringList{} << three << A{} << QStringList{Logged(L1), Logged(L2), Logged(End)}
            << "Download Complete." << 0.0;
        // The file ends its lines with LF alone, yet each line is still logged with a CR. Each
        // line therefore goes out with CR whatever ending the file used.
        QTest::newRow("no end record") << QStringList{} << L1 + "\n" + L2 + "\n" << A{}
                                       << QStringList{Logged(L1), Logged(L2)} << "Unexpected end of file" << 0.0;
        QTest::newRow("blank line goes out as a lone CR")
            << QStringList{} << L1 + "\r\n\r\n" + End + "\r\n" << A{}
            << QStringList{Logged(L1), "\\r", Logged(End)} << "Download Complete." << 0.0;
        QTest::newRow("PASS and FAIL together count as PASS")
            << QStringList{"--loader-line-answer", "both"} << three << A{}
            << QStringList{Logged(L1), Logged(L2), Logged(End)} << "Download Complete." << 0.0;
        // The loader's answer never ends in CR, so the upload waits the full 10 s. minSeconds
        // makes upload() require between 10 and 15 s for this row.
        QTest::newRow("answer without CR ends after 10 s with what came")
            << QStringList{"--loader-line-answer", "nocr"} << End + "\r\n" << A{} << QStringList{Logged(End)}
            << "Download Complete." << 10.0;
        QTest::newRow("retry resends the same line")
            << QStringList{"--fail-at-line", "2"} << three << A{MsgResult::Retry}
            << QStringList{Logged(L1), Logged(L2), Logged(L2), Logged(End)} << "Download Complete." << 0.0;
        // The end record is refused every time and Cancel is answered. It appears once in the log
        // and the verdict is "Unexpected end of file".
        QTest::newRow("cancelled retry of the end record")
            << QStringList{"--fail-at-line-always", "3"} << three << A{MsgResult::Cancel}
            << QStringList{Logged(L1), Logged(L2), Logged(End)} << "Unexpected end of file" << 0.0;
    }
    void upload()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QByteArray, file);
        QFETCH(QList<MsgResult>, answers);
        QFETCH(QStringList, lines);
        QFETCH(QString, finalText);
        QFETCH(double, minSeconds);

        Simulator sim;
        QVERIFY(sim.start(simArgs));
        Program p(sim.dir.path());
        // Confirms that Init_Ports found the simulator as port 1 before anything is sent.
        QVERIFY(p.w.State().Port_Exists[1]);
        const QString path = sim.dir.filePath("firmware.KVH");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        p.w.Com_Open();  // the main window holds the port when the upgrade starts
        QVERIFY(p.comm.isOpen());
        // The row's own answers are queued after the three OKs, so they reach only the prompts
        // raised after a failed line. The file dialog is answered with the written firmware file.
        p.dialogs.messageAnswers = {MsgResult::OK, MsgResult::OK, MsgResult::OK};
        for (auto a : answers)
            p.dialogs.messageAnswers.push_back(a);
        p.dialogs.fileAnswers = {path};

        QElapsedTimer took;
        took.start();
        Upgrade(p);
        const double seconds = took.elapsed() / 1000.0;

        QCOMPARE(p.texts().last(), finalText);
        QVERIFY(p.comm.isOpen());  // left open after the upload
        // The log must match exactly: the quiet command, the entry bytes, then the row's lines and
        // nothing more.
        QCOMPARE(sim.commands(), (QStringList{"H\\r", "\\xC2\\xD4:"} + lines));
        // A 5 s margin above minSeconds: a row without a wait must end quickly, and the waiting
        // row must neither end early nor overrun.
        QVERIFY2(seconds >= minSeconds && seconds < minSeconds + 5.0, qPrintable(QString::number(seconds)));
    }

    // The upgrade runs from the window's event loop: Tools > Upgrade Firmware returns
    // with the upgrade under way; while the loader takes its 10 s over the last line a
    // timer of the test ticks on time from the test's own loop (no loop nested in a
    // handler); the commands that would use the port again are disabled until the end
    // and have their earlier states back after it.
    void windowStaysLiveDuringUpload()
    {
        Simulator sim;
        QVERIFY(sim.start({"--loader-line-answer", "nocr"}));
        Program p(sim.dir.path());
        const QString path = sim.dir.filePath("firmware.KVH");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(End + "\r\n");
        }
        p.w.Com_Open();
        p.dialogs.messageAnswers = {MsgResult::OK, MsgResult::OK, MsgResult::OK};
        p.dialogs.fileAnswers = {path};

        // These commands could reach the port again: Connect, Upgrade, both sensor sources, and
        // every port item from 0 to 20.
        std::vector<QAction*> commands{kvtest::Child<QAction>(p.w, "mnuSourceConnect"), kvtest::Child<QAction>(p.w, "mnuToolsUpgrade"), kvtest::Child<QAction>(p.w, "mnuSourceSensorLocal"),
                                       kvtest::Child<QAction>(p.w, "mnuSourceSensorRemote")};
        for (int port = 0; port <= 20; ++port)
            commands.push_back(kvtest::Child<QAction>(p.w, "mnuSourcePortComm", port));
        // Each state is recorded so that after the upload every item can be checked for its
        // earlier state, enabled or not, rather than just being enabled again.
        std::vector<bool> before;
        for (QAction* a : commands)
            before.push_back(a->isEnabled());
        // These two must start enabled; otherwise the "none enabled" checks would prove nothing
        // for them.
        QVERIFY(kvtest::Child<QAction>(p.w, "mnuSourceConnect")->isEnabled());
        QVERIFY(kvtest::Child<QAction>(p.w, "mnuSourcePortComm", 1)->isEnabled());
        const auto noneEnabled = [&] {
            return std::none_of(commands.begin(), commands.end(), [](QAction* a) { return a->isEnabled(); });
        };

        QElapsedTimer took;
        took.start();
        kvtest::Child<QAction>(p.w, "mnuToolsUpgrade")->trigger();
        auto* dlg = p.w.findChild<frmUpgrade*>();
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->windowModality(), Qt::ApplicationModal);
        QVERIFY(noneEnabled());
        // Chosen again meanwhile (from code: the item is disabled), it starts nothing.
        p.w.mnuToolsUpgrade_Click();
        QCOMPARE(p.w.findChildren<frmUpgrade*>().size(), 1);

        QEventLoop loop;
        // ticks starts at 0 so the wait before the first tick counts as a gap. The stamp added
        // after the loop also counts the wait from the last tick to the end.
        QList<qint64> ticks{0};
        QList<int> levels;
        bool disabledAtEveryTick = true;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(50);
        connect(&tick, &QTimer::timeout, [&] {
            ticks << took.elapsed();
            // A loop level of 1 at a tick means the timer fired from this test's own loop. A
            // handler that nested its own loop would raise the level.
            levels << QThread::currentThread()->loopLevel();
            disabledAtEveryTick = disabledAtEveryTick && noneEnabled();
        });
        // The dialog's finished signal ends the wait. The next line bounds it if finished never
        // comes.
        connect(dlg, &QDialog::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // guard: never hang the test
        tick.start();
        loop.exec();
        tick.stop();
        ticks << took.elapsed();

        QCOMPARE(p.texts().last(), QString("Download Complete."));
        QCOMPARE(sim.commands(), (QStringList{"H\\r", "\\xC2\\xD4:", Logged(End)}));
        // The loader's 10 s over the line without a CR sets this lower bound.
        QVERIFY2(ticks.last() >= 10000, qPrintable(QString::number(ticks.last())));
        qint64 longestGap = 0;
        for (int i = 1; i < ticks.size(); ++i)
            longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
        // The count subtracts the two stamps that were not ticks: the initial 0 and the final one.
        qInfo("upload %lld ms, %lld ticks of 50 ms, longest gap %lld ms", static_cast<long long>(ticks.last()),
              static_cast<long long>(ticks.size() - 2), static_cast<long long>(longestGap));
        // Under 1 s between ticks means the window kept serving events throughout the upload.
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        // Ten seconds at 50 ms gives about 200 ticks. Requiring 100 allows for a slow machine
        // while still proving the timer ran throughout.
        QVERIFY(levels.size() >= 100);
        QVERIFY(std::all_of(levels.begin(), levels.end(), [](int level) { return level == 1; }));
        QVERIFY(disabledAtEveryTick);

        for (size_t i = 0; i < commands.size(); ++i)
            QCOMPARE(commands[i]->isEnabled(), before[i]);
        QVERIFY(p.comm.isOpen());  // left open after the upload, as before
        // The dialog may be deleted only after its finished signal, so its removal is awaited with
        // QTRY.
        QTRY_VERIFY(!p.w.findChild<frmUpgrade*>());
    }

    void loaderRefusesEntry()
    {
        Simulator sim;
        QVERIFY(sim.start({"--loader-entry", "fail"}));
        Program p(sim.dir.path());
        p.w.Com_Open();
        // Two OKs: one for the warning and one for the refusal message. The refusal ends the
        // upgrade before the file dialog, so files stays empty and the port is closed.
        p.dialogs.messageAnswers = {MsgResult::OK, MsgResult::OK};
        Upgrade(p);
        QCOMPARE(p.texts().size(), 2);
        QCOMPARE(p.texts().last(), QString("This should not happen, call manufacturer"));
        QVERIFY(!p.comm.isOpen());
        QVERIFY(p.dialogs.files.empty());
        QCOMPARE(sim.commands(), (QStringList{"H\\r", "\\xC2\\xD4:"}));
    }

    void silentLoaderOffersRetry()
    {
        Simulator sim;
        QVERIFY(sim.start({"--loader-entry", "silent"}));
        Program p(sim.dir.path());
        // OK answers the warning and Cancel declines the retry offered after the silent loader.
        p.dialogs.messageAnswers = {MsgResult::OK, MsgResult::Cancel};
        QElapsedTimer took;
        took.start();
        Upgrade(p);
        // The entry's answer and one more are each given 10 s.
        QVERIFY(took.elapsed() >= 20000);
        // The message text must match exactly, including the empty parentheses and the trailing
        // space.
        QCOMPARE(p.texts().last(), QString("Hardware not responding (), check connections, try again "));
        QVERIFY(!p.comm.isOpen());
    }

    void aboutShowsTheDetectedInstrument()
    {
        Simulator sim;
        QVERIFY(sim.start({"--version-line", "V,KV3A12,1.2,3.04"}));
        Program p(sim.dir.path());
        bool answered = false, found = false;
        // The detector answers through the callback once the instrument's version line has been
        // read. Events are run for up to 30 s until that answer arrives.
        kvtest::WindowPeer::detector(p.w)->Check_Version([&](bool f, const QString&) {
            answered = true;
            found = f;
        });
        QVERIFY(kvtest::RunEventsUntil([&] { return answered; }, 30.0));
        QVERIFY(found);
        QString soft, hard, boot, firm;
        bool seen = false;
        // The zero-delay timer is queued before the About box opens. It fires inside the box's
        // modal loop, reads the labels and rejects the box, which lets trigger() return.
        QTimer::singleShot(0, [&] {
            if (auto* a = qobject_cast<frmAbout*>(QApplication::activeModalWidget())) {
                seen = true;
                soft = a->lblSoft->text();
                hard = a->lblhard->text();
                boot = a->lblBoot->text();
                firm = a->lblFirm->text();
                a->reject();
            }
        });
        kvtest::Child<QAction>(p.w, "mnuhelpAbout")->trigger();
        // The port opened for version detection is closed after the box has gone.
        p.w.Com_Close();
        QVERIFY(seen);
        // Only the last three values come from the simulator's version line. The software label is
        // filled from somewhere else.
        QCOMPARE(soft, QString("2.0.4"));
        QCOMPARE(hard, QString("KV3A12"));
        QCOMPARE(boot, QString("1.2"));
        QCOMPARE(firm, QString("3.04"));
    }
};

QTEST_MAIN(UpgradeE2ETest)
#include "upgrade_e2e_test.moc"
#include "support/WindowParts.h"
