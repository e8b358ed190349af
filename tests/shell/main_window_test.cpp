// The main window's shell: the menu bar, key handling, the exit paths that end the
// main loop, the gain repeat timers, and the waits that measure elapsed time.

#include <QtTest>
#include <QCheckBox>
#include <QMenuBar>
#include <QPushButton>
#include <sys/resource.h>

#include "support/FakeClock.h"
#include "support/LoopDriver.h"
#include "platform/SoundControl.h"
#include "support/WindowFixture.h"

using namespace kv;

namespace {

using Fixture = kvtest::WindowFixture;

// Looks up an action by object name anywhere under the window, since findChildren searches
// recursively, and returns the first match or null so that a missing name fails through QVERIFY2
// instead of crashing.
QAction* Find(frmMain& w, const QString& name)
{
    const auto all = w.findChildren<QAction*>(name);
    return all.isEmpty() ? nullptr : all.first();
}

// Captions of a menu's items in order; separators as "-", hidden items marked "(h)".
QStringList Items(QMenu* m)
{
    QStringList out;
    // A hidden item keeps its place, so both order and visibility are compared; for example, a
    // hidden "&None" is listed as "&None(h)".
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isVisible() ? "" : "(h)"));
    return out;
}

// Sums the process's user and system CPU time in seconds; for example, 1 s 250000 µs of user time
// plus 0 s 500000 µs of system time gives 1.75.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// Each slot builds its own fixture, so window state never carries over from one slot or data row
// to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The title is set when the window is built, so it is checked before Load; the version text is
    // checked only after kvtest::Load.
    void titleAndVersion()
    {
        Fixture f;
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Kelvane 3"));
        kvtest::Load(*f.w);
        QCOMPARE(f.w->State().Version_Text, QStringLiteral("Version 2.0.4"));
    }

    // The port control outlives the window: a port lost after the window closed (its
    // close is queued, so it can come while the window's parts are being deleted) must
    // not call into the window.
    void closedWindowLeavesNoHookInPortControl()
    {
        Fixture f({1});
        kvtest::Load(*f.w);
        // Loading installs the port-lost hook, so finding it empty after the reset shows that
        // destroying the window removed it.
        QVERIFY(f.comm.portLost);
        f.w.reset();
        QVERIFY(!f.comm.portLost);
        QVERIFY(!f.comm.onArrival);
    }

    // The sound output handles events and timers while it closes, and the window's
    // timers call into the window: it must close while the window is still whole, not
    // among the child widgets deleted after the window's own parts.
    void soundControlClosesWhileWindowWhole()
    {
        Fixture f;
        kvtest::Load(*f.w);
        // The raw pointer stays usable inside the destroyed handler. qobject_cast to frmMain
        // succeeds only while frmMain's destructor has not yet finished, because after that only
        // the QObject part remains.
        QObject* window = f.w.get();
        bool closed = false;
        bool windowWhole = false;
        QObject::connect(kvtest::Child<kv::SoundControl>(*f.w, "MMControl1"), &QObject::destroyed, [&] {
            closed = true;
            windowWhole = qobject_cast<frmMain*>(window) != nullptr;
        });
        f.w.reset();
        QVERIFY(closed);
        QVERIFY(windowWhole);
    }

    // "(h)" marks a hidden entry and "(d)" a disabled one, so the expected list shows Tools as the
    // only top-level menu that is both hidden and disabled.
    void menuBarTopLevel()
    {
        Fixture f;
        QStringList top;
        for (QAction* a : f.w->menuBar()->actions())
            top << a->text() + (a->isVisible() ? "" : "(h)") + (a->isEnabled() ? "" : "(d)");
        QCOMPARE(top, (QStringList{"&File", "Sess&ion", "&Meter", "&Settings", "&View", "So&urce", "&Tools(h)(d)",
                                   "&Help"}));
    }

    // The captions with their access keys; "…" where the item opens a dialog.
    void menuItems_data()
    {
        // A single ellipsis character (U+2026), not three dots, so captions must use exactly this
        // character to compare equal.
        const QString e = QStringLiteral("\u2026");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "mnuFile"
                              << QStringList{"&Load Settings" + e, "Save Settings &As" + e, "-", "&Sessions",
                                             "&Export Session", "Export La&bels" + e, "-", "E&xit"};
        QTest::newRow("Export Session") << "mnuExportSessionMenu"
                                        << QStringList{"&CSV or EDF+" + e, "&BIDS Dataset" + e, "&Report (PDF)" + e};
        QTest::newRow("Session") << "mnuSession"
                                 << QStringList{"&Load" + e, "Save &As" + e, "-", "&Record", "&Play/Stop", "-",
                                                "R&epeat", "&Go to Time" + e, "-", "Add &Marker", "Mar&kers",
                                                "Marker K&inds" + e, "&Next Marker", "Pre&vious Marker"};
        QTest::newRow("Meter") << "mnuMeter"
                               << QStringList{"Gain &Up", "Gain &Down", "-", "&B-M Detect", "BD &Counting",
                                              "&Zero BD COUNT"};
        QTest::newRow("View") << "mnuView" << QStringList{"Session &Overview", "Show Scrolling &Graph"};
        QTest::newRow("Settings") << "mnuSettings"
                                  << QStringList{"&Colours", "-", "Needle &Widths", "-", "Cl&ock", "&Alerts"};
        QTest::newRow("Colours") << "mnuSettingsColours"
                                 << QStringList{"&Background" + e, "&Dial Face" + e, "&Needle" + e, "B-&M Detect" + e,
                                                "Base &Line" + e, "&Text" + e, "-", "&Set Defaults"};
        QTest::newRow("Needle Widths") << "mnuSettingsNeedle" << QStringList{"&Base Line", "&Display Needle"};
        QTest::newRow("Base width") << "mnuSettingsNeedleBase"
                                    << QStringList{"&off", "&1 Pixel", "&3 Pixels", "&5 Pixels", "&7 Pixels"};
        QTest::newRow("Display width") << "mnuSettingsNeedleDisplay"
                                       << QStringList{"&off", "&1 Pixel", "&3 Pixels", "&5 Pixels", "&7 Pixels"};
        QTest::newRow("Clock") << "mnuSettingsClock" << QStringList{"&None", "&Digital", "&Analogue"};
        QTest::newRow("Alerts") << "mnuSettingsAlerts" << QStringList{"Needle &Lag", "&Body Motion"};
        QTest::newRow("Needle Lag") << "mnuSettingsAlertsLag"
                                    << QStringList{"&1/50 sec", "1/&25 sec", "&3/50 sec", "&4/50 sec", "1/1&0 sec",
                                                   "1/&5 sec"};
        QTest::newRow("Body Motion") << "mnuSettingsAlertsBm" << QStringList{"&Fine", "&Medium", "&Coarse"};
        QTest::newRow("Source") << "mnuSource" << QStringList{"&Connect", "&Sensor", "&Port"};
        QTest::newRow("Sensor") << "mnuSourceSensor" << QStringList{"&Local", "&Remote"};
        // Only Comm1 is visible as created, and None is hidden.
        QStringList ports{"&None(h)", "Comm&1:"};
        // The access key marks the last digit. For i = 2, i / 10 is 0, so the tens part is empty
        // and the entry is "Comm&2:(h)"; i = 12 gives "Comm1&2:(h)" and i = 20 gives
        // "Comm2&0:(h)".
        for (int i = 2; i <= 20; ++i)
            ports << QStringLiteral("Comm%1&%2:(h)").arg(i / 10 ? QString::number(i / 10) : QString()).arg(i % 10);
        ports << "-" << "&Device" + e;
        QTest::newRow("Port as created") << "mnuSourcePort" << ports;
        QTest::newRow("Tools") << "mnuTools" << QStringList{"Transparent &Mode(h)", "&Upgrade Firmware" + e};
        QTest::newRow("Help") << "mnuHelp" << QStringList{"&User Guide", "-", "&About" + e};
    }
    void menuItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        // No Load here, so menus are compared exactly as the window builds them.
        Fixture f;
        auto* m = f.w->findChild<QMenu*>(menu);
        QVERIFY2(m, qPrintable(menu));
        QCOMPARE(Items(m), items);
    }

    void menuItemNamesStatesAndChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checkable");
        QTest::newRow("load") << "mnuLoadSettings" << true << false;
        QTest::newRow("save as") << "mnuSaveSettingsAs" << true << false;
        QTest::newRow("exit") << "mnuExit" << true << false;
        QTest::newRow("colour default") << "mnuSettingsColoursDefault" << true << false;
        QTest::newRow("base 0") << "mnuSettingsNeedleBase0" << true << false;
        QTest::newRow("display 7") << "mnuSettingsNeedleDisplay7" << true << false;
        QTest::newRow("clock none") << "mnuSettingsClockNone" << true << true;
        QTest::newRow("lag 6") << "mnuDataLagThreshold6" << true << true;
        QTest::newRow("bm 3") << "mnuBodyMotionThreshold3" << true << true;
        QTest::newRow("connect") << "mnuSourceConnect" << true << false;
        QTest::newRow("remote") << "mnuSourceSensorRemote" << true << true;
        QTest::newRow("comm1") << "mnuSourcePortComm1" << true << true;
        // Every port entry from Comm2 to Comm20 starts disabled yet checkable, while Comm1 is
        // enabled.
        QTest::newRow("comm2 disabled") << "mnuSourcePortComm2" << false << true;
        QTest::newRow("comm20 disabled") << "mnuSourcePortComm20" << false << true;
        QTest::newRow("transparent disabled") << "mnuTransparentMode" << false << true;
        QTest::newRow("upgrade") << "mnuToolsUpgrade" << true << false;
        QTest::newRow("about") << "mnuhelpAbout" << true << false;
    }
    void menuItemNamesStatesAndChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        QFETCH(bool, checkable);
        Fixture f;
        QAction* a = Find(*f.w, name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->isEnabled(), enabled);
        QCOMPARE(a->isCheckable(), checkable);
    }

    // The numbering does not follow the menu order. The menu lists None, Digital, Analogue, but
    // type 1 checks Analogue and type 2 checks Digital.
    void clockMenuCheckFollowsClockType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("checked");
        QTest::newRow("none") << 0 << "N";
        QTest::newRow("analogue") << 1 << "A";
        QTest::newRow("digital") << 2 << "D";
        // Type 3 is loaded and kept as it is (see the ClockType comparison below), yet it checks
        // no clock item at all.
        QTest::newRow("out of range checks none") << 3 << "";
    }
    void clockMenuCheckFollowsClockType()
    {
        QFETCH(int, type);
        QFETCH(QString, checked);
        Fixture f;
        // The settings file beside the program holds the clock type.
        QFile ini(f.path("ra3.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The file uses CRLF line endings and a space after the equals sign, so the settings
        // reader must accept both.
        ini.write(QStringLiteral("[Format]\r\nClockType= %1\r\n").arg(type).toLatin1());
        ini.close();
        kvtest::Load(*f.w);
        QCOMPARE(int(f.w->State().ClockType), type);
        QString got;
        if (kvtest::Child<QAction>(*f.w, "mnuSettingsClockNone")->isChecked())
            got += "N";
        if (kvtest::Child<QAction>(*f.w, "mnuSettingsClockAnalogue")->isChecked())
            got += "A";
        if (kvtest::Child<QAction>(*f.w, "mnuSettingsClockDigital")->isChecked())
            got += "D";
        QCOMPARE(got, checked);
    }

    void spaceSetsTheBaseLineAndKeysAreConsumed()
    {
        Fixture f;
        kvtest::Load(*f.w);
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        // WindowPeer gives writable access to the state, so the reading and base line can be set
        // without a connected instrument.
        kvtest::WindowPeer::state(*f.w).Reading = 41234;
        kvtest::WindowPeer::state(*f.w).Base_Reading = 32768.0f;
        kvtest::Child<QPushButton>(*f.w, "cmdExit")->setFocus();
        QTest::keyClick(kvtest::Child<QPushButton>(*f.w, "cmdExit"), Qt::Key_Space);
        // Space copies the current Reading into Base_Reading: 41234 replaces 32768.
        QCOMPARE(f.w->State().Base_Reading, 41234.0f);
        // Space on the focused Exit button did not press it: the key was consumed.
        QVERIFY(!f.w->State().Quit_Flag);
        kvtest::Child<QCheckBox>(*f.w, "chkBmDetect")->setFocus();
        const bool before = kvtest::Child<QCheckBox>(*f.w, "chkBmDetect")->isChecked();
        QTest::keyClick(kvtest::Child<QCheckBox>(*f.w, "chkBmDetect"), Qt::Key_Space);
        // The focused checkbox keeps its state, so Space reached the window's handler and not the
        // checkbox's toggle.
        QCOMPARE(kvtest::Child<QCheckBox>(*f.w, "chkBmDetect")->isChecked(), before);
        QTest::keyClick(f.w.get(), Qt::Key_A);
        // An ordinary letter key does not end the program either.
        QVERIFY(!f.w->State().Quit_Flag);
    }

    void gainButtonTimersHandOver()
    {
        Fixture f;
        kvtest::Load(*f.w);
        // The gain timers are a 500 ms first delay (Timer2) and a 50 ms follow-on (Timer3), next
        // to a one-second clock.
        QCOMPARE(kvtest::Child<QTimer>(*f.w, "Timer2")->interval(), 500);
        QCOMPARE(kvtest::Child<QTimer>(*f.w, "Timer3")->interval(), 50);
        QCOMPARE(kvtest::Child<QTimer>(*f.w, "tmrClock")->interval(), 1000);
        // None of the three timers runs just after Load; they start only when something starts
        // them.
        QVERIFY(!kvtest::Child<QTimer>(*f.w, "Timer2")->isActive() && !kvtest::Child<QTimer>(*f.w, "Timer3")->isActive() && !kvtest::Child<QTimer>(*f.w, "tmrClock")->isActive());
        kvtest::Child<QTimer>(*f.w, "Timer2")->start();
        // Timer2's tick stops Timer2 itself and starts the faster Timer3.
        f.w->Timer2_Timer();
        QVERIFY(!kvtest::Child<QTimer>(*f.w, "Timer2")->isActive());
        QVERIFY(kvtest::Child<QTimer>(*f.w, "Timer3")->isActive());
        // Stopping Timer3 leaves no active timer calling into the window while the fixture is
        // destroyed.
        kvtest::Child<QTimer>(*f.w, "Timer3")->stop();
    }

    // Each exit path ends a running main loop (the program's end is announced).
    void exitPathsEndTheLoop_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("Exit button") << 0;
        QTest::newRow("File > Exit") << 1;
        QTest::newRow("close box") << 2;
    }
    void exitPathsEndTheLoop()
    {
        QFETCH(int, path);
        // Uses the real clock, because the main loop here must run against actual elapsed time.
        kvtest::BasicWindowFixture<SystemClock> f;
        frmMain& w = *f.w;
        kvtest::Load(w);
        w.show();
        // The exit action is queued for 300 ms later so that it fires while the loop started by
        // Form_Activate is running, not before it starts.
        QTimer::singleShot(300, &w, [&] {
            if (path == 0)
                kvtest::Child<QPushButton>(w, "cmdExit")->click();
            else if (path == 1)
                kvtest::Child<QAction>(w, "mnuExit")->trigger();
            else
                w.close();
        });
        bool ended = false;
        // The hook is set before the loop starts, so the end of the program cannot be announced
        // unseen.
        w.programEnded = [&] { ended = true; };
        w.Form_Activate();  // starts the loop; an exit path ends it
        QVERIFY(w.Loop_Running());
        // The events are processed here, because Form_Activate returns with the loop still
        // running; 10 s is the cap on the wait.
        QVERIFY(kvtest::RunEventsUntil([&] { return ended; }, 10.0));
        QVERIFY(w.State().Quit_Flag);
        QVERIFY(!w.Loop_Running());
    }

    // A wait of the program's ticks lasts as long across midnight as at any other time.
    void waitTicksAcrossMidnightWaitsItsNormalLength()
    {
        // 86400 s is one day, so the wait starts 0.3 s before the time of day wraps to zero.
        FakeClock clock(86400.0 - 0.3);  // 0.3 s before midnight
        ClockTimer timer(clock);
        bool fired = false;
        double firedAt = 0;
        auto note = [&] {
            fired = true;
            firedAt = clock.monotonic();
        };
        const double start = clock.monotonic();
        timer.start(Clock::Ticks(20), note);
        QVERIFY(clock.runUntil([&] { return fired; }, 5.0));
        QVERIFY(clock.timeOfDay() < 10.0f);  // the time of day wrapped
        // Twenty ticks last 1080 ms, which is 54 ms per tick, and the wrap of the time of day does
        // not shorten them.
        QCOMPARE(qRound((firedAt - start) * 1000), 1080);
        fired = false;
        const double s2 = clock.monotonic();
        timer.start(Clock::Seconds(1), note);
        QVERIFY(clock.runUntil([&] { return fired; }, 5.0));
        // 972 ms is exactly 18 of those 54 ms ticks, so Seconds(1) ends on a whole number of ticks
        // instead of a full 1000 ms.
        QCOMPARE(qRound((firedAt - s2) * 1000), 972);
    }

    // The real clock's calls come from the event loop: waiting a second for one costs
    // next to no CPU, window events run meanwhile, and a cancelled call never comes.
    void systemCallsWaitWithoutSpinning()
    {
        SystemClock clock;
        bool ran = false, fired = false, cancelledRan = false;
        double firedAt = 0;
        // This 100 ms single-shot proves that ordinary events are handled while the clock's call
        // is pending.
        QTimer::singleShot(100, [&] { ran = true; });
        const double cpu0 = CpuSeconds();
        const double t0 = clock.monotonic();
        clock.callAfter(1.0, [&] {
            fired = true;
            firedAt = clock.monotonic();
        });
        // The cancelled call is due at 0.2 s, well inside the one-second wait, so it would have
        // run if cancelling did not remove it.
        clock.cancel(clock.callAfter(0.2, [&] { cancelledRan = true; }));
        QVERIFY(kvtest::RunEventsUntil([&] { return fired; }, 5.0));
        const double cpu = CpuSeconds() - cpu0;
        QVERIFY(ran);
        // 0.99 leaves a little slack for timer rounding while still proving the full second
        // passed.
        QVERIFY(firedAt - t0 >= 0.99);
        QVERIFY(!cancelledRan);
        // Under 0.3 s of CPU for roughly a second of waiting means the wait blocked in the event
        // loop instead of polling.
        QVERIFY2(cpu < 0.3, qPrintable(QStringLiteral("cpu %1 s").arg(cpu)));
        // A timer that goes before its call comes takes the call with it.
        bool timerRan = false;
        {
            // The timer is destroyed at the end of this block, before its 0.05 s delay has passed.
            ClockTimer t(clock);
            t.start(0.05, [&] { timerRan = true; });
        }
        // An empty predicate simply runs events for the full 0.2 s, long enough for an orphaned
        // call to have fired.
        kvtest::RunEventsUntil({}, 0.2);
        QVERIFY(!timerRan);
    }
};

// QTEST_MAIN, not the GUI-less variant, because these tests show windows and send them key events.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
#include "support/WindowParts.h"
