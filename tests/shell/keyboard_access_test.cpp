// The window without a mouse: every command of the main window reached from the keyboard
// alone (Alt and a menu's access key, then the items' access keys, as key events to the
// real window), every menu item with an access key unique in its menu and "…" exactly on
// the items that open a dialog, and the accessible name and description of every control.

#include <QtTest>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <functional>

#include "overview/OverviewWidget.h"
#include "overview/OverviewWindow.h"
#include "platform/ClickLabel.h"
#include "platform/DrawSurface.h"
#include "platform/SoundControl.h"
#include "recording/recording_test_util.h"
#include "support/LoopDriver.h"
#include "support/WindowFixture.h"

using namespace kv;
using Fixture = kvtest::WindowFixture;

// Files handed to the desktop (the User Guide) while it lives.
class DesktopOpens : public QObject {
    Q_OBJECT
public:
    // Registers this object for file URLs, so QDesktopServices::openUrl calls open() instead of
    // handing the file to the desktop. The destructor removes the handler, so a second instance
    // would replace the first and either destructor ends both.
    DesktopOpens() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopOpens() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Counts the file URLs opened; Window::state reports it as the guide value.
    int opened = 0;
public slots:
    // A slot because the handler is called by the name "open" given at registration.
    void open(const QUrl&) { ++opened; }
};

namespace {

// A window loaded in demo mode, shown and active, with a pair loaded (so that the
// position and Save As have something to work on).
struct Window {
    Fixture f{{1}};  // port 1 exists; no instrument answers there
    DesktopOpens desktop;
    QString modal;  // class names of the modal windows a command opened (closed at once)

    // Loads the window and, unless told not to, loads a silent five-second pair through the Load
    // button, answering the file dialog with the WAV path. The fixture's file and message records
    // are then cleared, so each test counts from zero.
    explicit Window(bool loadPair = true)
    {
        QVERIFY(kvtest::Load(*f.w));
        if (loadPair) {
            QVERIFY(kvtest::writeSilence(f.path("pair.wav"), 5000));
            QVERIFY(kvtest::writeDataFile(f.path("pair.kvd"), kvtest::evenRecords(5000)));
            f.dialogs.fileAnswers.push_back(f.path("pair.wav"));
            kvtest::Child<QPushButton>(*f.w, "cmdLoadKVFile")->click();
            QVERIFY(kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->length() > 0);
            f.dialogs.files.clear();
            f.dialogs.messages.clear();
        }
        // Key events and menu popups need the window exposed and active, hence both waits.
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
    }
    ~Window()
    {
        // A recording a test started is stopped before the files are closed.
        if (f.w->State().Recording())
            kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->pressStop();
        f.w->Close_Files();
    }

    // Runs `command`; a modal window it opens is noted and closed.
    void run(const std::function<void()>& command)
    {
        // Polls every 20 ms. A dialog run by exec() blocks inside command(), so the timer fires
        // from that dialog's event loop, notes its class name and closes it, letting command()
        // return.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                modal += QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
        closer.start();
        command();
        // A modal window shown (not run in a loop of its own) is noted and closed too.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isModal()) {
                modal += QString::fromLatin1(top->metaObject()->className());
                top->close();
            }
        // A few short event passes let work queued by the command settle before the state is read.
        for (int i = 0; i < 5; ++i)
            kvtest::RunEventsOnce(5);
    }

    // The state the commands change, by name.
    QMap<QString, QString> state() const
    {
        // Gathers session fields, check boxes and counts of dialog requests into name/value
        // strings. A test compares whole maps, so a change to any entry it did not expect fails
        // too.
        const SessionState& s = f.w->State();
        auto b = [](bool v) { return QString::number(v ? 1 : 0); };
        QMap<QString, QString> m;
        m["gain"] = QString::number(s.Gain);
        m["bm"] = b(kvtest::Child<QCheckBox>(*f.w, "chkBmDetect")->isChecked());
        m["bdCounting"] = b(s.Bd_Counting);
        m["repeat"] = b(kvtest::Child<QCheckBox>(*f.w, "chkRepeat")->isChecked());
        m["graph"] = b(kvtest::Child<QCheckBox>(*f.w, "chkGraphOn")->isChecked());
        m["recording"] = b(s.Recording());
        m["playing"] = b(s.Playback_Mode());
        m["quit"] = b(s.Quit_Flag);
        m["files"] = QString::number(f.dialogs.files.size());
        m["colours"] = QString::number(f.dialogs.colourRequests);
        m["texts"] = QString::number(f.dialogs.texts.size());
        m["fields"] = QString::number(f.dialogs.fieldsAsked.size());
        m["messages"] = QString::number(f.dialogs.messages.size());
        // The overview counts as open only when the window exists and is visible.
        m["overview"] = b(kvtest::Find<kv::OverviewWindow>(*f.w, "frmOverview") && kvtest::Find<kv::OverviewWindow>(*f.w, "frmOverview")->isVisible());
        m["clock"] = QString::number(s.ClockType);
        m["baseWidth"] = QString::number(s.BaseNeedle_Width);
        m["lag"] = QString::number(s.DataLag_Index);
        m["bodyMotion"] = QString::number(s.BodyMotion_Index);
        m["sensorRemote"] = b(s.Sensor_Remote);
        m["guide"] = QString::number(desktop.opened);
        // Class names are joined with no separator, so two modal windows show as one joined
        // string.
        m["modal"] = modal;
        return m;
    }
};

// Sends one key step: "Alt+X" to the window, a single character to the open menu.
void Press(QWidget* window, const QString& step)
{
    // An Alt+ step sends the letter after the plus, with Alt, to the window. A Ctrl+ step is
    // parsed as a whole key sequence. Any other step is one character sent to the open popup.
    // Example: "Alt+S W B 3" is Alt+S, then W, B and 3 into successive submenus.
    if (step.startsWith(QLatin1String("Alt+"))) {
        QTest::keyClick(window, step.at(4).toLatin1(), Qt::AltModifier);
    } else if (step.startsWith(QLatin1String("Ctrl+"))) {
        QTest::keySequence(window, QKeySequence(step));
    } else {
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY2(popup, qPrintable(QStringLiteral("no menu open for ") + step));
        QTest::keyClick(popup, step.at(0).toLatin1());
    }
    // Processing events lets the menu open or the action fire before the next step looks for a
    // popup.
    QCoreApplication::processEvents();
}

// The access key of a caption ('&' before it), or 0.
QChar AccessKey(const QString& caption)
{
    // A doubled && is a literal ampersand and is skipped; the first single & names the key,
    // lower-cased. Example: "Fish && &Chips" skips the pair at index 5 and returns 'c'. A trailing
    // & or no & gives a null QChar.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toLower();
            ++i;
        }
    }
    return QChar();
}

// Depth-first, each menu before its submenus, including hidden and disabled ones.
void CollectMenus(QMenu* menu, QList<QMenu*>& out)
{
    out << menu;
    for (QAction* a : menu->actions())
        if (a->menu())
            CollectMenus(a->menu(), out);
}

}  // namespace

// Each test builds its own Window, so state from one row never carries into the next.
class KeyboardAccessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Set before any window is built. Test mode sends QStandardPaths' writable locations to
        // test directories.
        qputenv("KV_NO_AUDIO", "1");
        QStandardPaths::setTestModeEnabled(true);
    }

    void everyCommandFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("keys");     // key steps, space-separated
        QTest::addColumn<QString>("action");   // the menu item they reach
        QTest::addColumn<QString>("changes");  // name=value of the state after, comma-separated
        // The test sets the gain to 7, so Up gives 8 and Down gives 6. For the check-box rows the
        // expected value is the opposite of how the window loads.
        QTest::newRow("Gain Up") << "Alt+M U" << "mnuMeterGainUp" << "gain=8";
        QTest::newRow("Gain Down") << "Alt+M D" << "mnuMeterGainDown" << "gain=6";
        QTest::newRow("B-M Detect") << "Alt+M B" << "mnuMeterBmDetect" << "bm=0";
        QTest::newRow("BD Counting") << "Alt+M C" << "mnuMeterBdCounting" << "bdCounting=1";
        // An empty change list means no entry of the state map may change.
        QTest::newRow("Zero BD COUNT") << "Alt+M Z" << "mnuMeterZero" << "";
        QTest::newRow("Repeat") << "Alt+I E" << "mnuSessionRepeat" << "repeat=1";
        QTest::newRow("Go to Time") << "Alt+I G" << "mnuSessionGoTo" << "texts=1";
        QTest::newRow("Load") << "Alt+I L" << "mnuSessionLoad" << "files=1";
        QTest::newRow("Save As") << "Alt+I A" << "mnuSessionSaveAs" << "files=1";
        QTest::newRow("Record") << "Alt+I R" << "mnuSessionRecord" << "recording=1";
        QTest::newRow("Play") << "Alt+I P" << "mnuSessionPlay" << "playing=1";
        QTest::newRow("Show Scrolling Graph") << "Alt+V G" << "mnuViewGraph" << "graph=0";
        QTest::newRow("Session Overview") << "Alt+V O" << "mnuViewOverview" << "overview=1";
        QTest::newRow("Load Settings") << "Alt+F L" << "mnuLoadSettings" << "files=1";
        QTest::newRow("Save Settings As") << "Alt+F A" << "mnuSaveSettingsAs" << "files=1";
        QTest::newRow("Export Session") << "Alt+F E C" << "mnuExportSession" << "files=1";
        QTest::newRow("Export BIDS Dataset") << "Alt+F E B" << "mnuExportBids" << "fields=1";
        QTest::newRow("Export Report") << "Alt+F E R" << "mnuExportReport" << "files=1";
        QTest::newRow("Exit") << "Alt+F X" << "mnuExit" << "quit=1";
        QTest::newRow("Colour Background") << "Alt+S C B" << "mnuSettingsColoursBackground" << "colours=1";
        QTest::newRow("Colour Set Defaults") << "Alt+S C S" << "mnuSettingsColoursDefault" << "";
        QTest::newRow("Base Line 3 Pixels") << "Alt+S W B 3" << "mnuSettingsNeedleBase3" << "baseWidth=3";
        QTest::newRow("Clock Digital") << "Alt+S O D" << "mnuSettingsClockDigital" << "clock=2";
        QTest::newRow("Needle Lag 1/10") << "Alt+S A L 0" << "mnuDataLagThreshold5" << "lag=5";
        QTest::newRow("Body Motion Coarse") << "Alt+S A B C" << "mnuBodyMotionThreshold3" << "bodyMotion=3";
        QTest::newRow("Sensor Remote") << "Alt+U S R" << "mnuSourceSensorRemote" << "sensorRemote=1";
        QTest::newRow("Connect") << "Alt+U C" << "mnuSourceConnect" << "messages=1";
        QTest::newRow("User Guide") << "Alt+H U" << "mnuHelpHelp" << "guide=1";
        // About shows a modal window, noted by class name through run(), instead of a fixture
        // dialog.
        QTest::newRow("About") << "Alt+H A" << "mnuhelpAbout" << "modal=kv::frmAbout";
        QTest::newRow("Go to Time by Ctrl+T") << "Ctrl+T" << "mnuSessionGoTo" << "texts=1";
    }

    void everyCommandFromTheKeyboard()
    {
        QFETCH(QString, keys);
        QFETCH(QString, action);
        QFETCH(QString, changes);

        // Save As is enabled by hand and the sample WAV is copied into the fixture's folder before
        // any key is sent; the gain is set to 7 so the gain rows start from a known value.
        Window win;
        frmMain& w = *win.f.w;
        kvtest::Child<QPushButton>(w, "cmdSaveAs")->setEnabled(true);  // as after a recording
        QFile::copy(QDir(QString::fromLocal8Bit(qgetenv("KV_BIN_DIR"))).filePath("22KHz_sample.wav"),
                    win.f.path("22KHz_sample.wav"));
        kvtest::WindowPeer::state(w).Gain = 7;
        QAction* item = w.findChild<QAction*>(action);
        QVERIFY2(item, qPrintable(action));
        QSignalSpy triggered(item, &QAction::triggered);
        // A disabled item would swallow the keys, so the row fails early with a clear cause.
        QVERIFY(item->isEnabled());

        const QMap<QString, QString> before = win.state();
        win.run([&] {
            for (const QString& step : keys.split(QLatin1Char(' ')))
                Press(&w, step);
        });
        // Exactly one trigger: keys that reach no item, or reach it twice, fail here.
        QCOMPARE(triggered.count(), 1);
        QVERIFY(!QApplication::activePopupWidget());  // the menus closed

        // The expected map is the state before, with only the named entries replaced.
        QMap<QString, QString> expected = before;
        for (const QString& change : changes.split(QLatin1Char(','), Qt::SkipEmptyParts))
            expected[change.section(QLatin1Char('='), 0, 0)] = change.section(QLatin1Char('='), 1);
        QMap<QString, QString> after = win.state();
        // Connect finishes on the fixture's clock, which is advanced until the port is free before
        // the final state is read.
        if (action == QLatin1String("mnuSourceConnect"))
            QVERIFY(kvtest::RunClockUntil(kvtest::WindowPeer::sv(w).clock, [&w] { return !w.Port_Busy(); }));
        after = win.state();
        QCOMPARE(after, expected);
    }

    // Go to Time moves the position as the slider does; a wrong time is explained.
    void goToTimeSeeksLikeTheSlider_data()
    {
        // Positions are in milliseconds. The pair is five seconds long, so 00:06 lies past its
        // end, and 00:60 has seconds out of range.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("position");  // -1: refused with a message
        QTest::newRow("mm:ss") << "00:03" << 3000;
        QTest::newRow("m:ss") << "0:01" << 1000;
        QTest::newRow("spaces") << " 00:02 " << 2000;
        QTest::newRow("past the end") << "00:06" << -1;
        QTest::newRow("seconds 60") << "00:60" << -1;
        QTest::newRow("no colon") << "3" << -1;
        QTest::newRow("letters") << "ab:cd" << -1;
        QTest::newRow("negative") << "-1:00" << -1;
    }

    void goToTimeSeeksLikeTheSlider()
    {
        QFETCH(QString, typed);
        QFETCH(int, position);
        Window win;
        frmMain& w = *win.f.w;
        win.f.dialogs.textAnswers = {typed};
        // The text dialog answers with the typed string, and its prompt must show the session
        // length 00:05.
        kvtest::Child<QAction>(w, "mnuSessionGoTo")->trigger();
        QCOMPARE(win.f.dialogs.texts.size(), size_t(1));
        QVERIFY(win.f.dialogs.texts[0].label.contains(QLatin1String("00:05")));
        // A refused time must quote the trimmed input in exactly one message and leave the slider
        // and the player at 0. An accepted time moves both to the same millisecond position.
        if (position < 0) {
            QCOMPARE(win.f.dialogs.messages.size(), size_t(1));
            QVERIFY2(win.f.dialogs.messages[0].text.contains(typed.trimmed()),
                     qPrintable(win.f.dialogs.messages[0].text));
            QCOMPARE(kvtest::Child<QSlider>(w, "Slider1")->value(), 0);
            QCOMPARE(int(kvtest::Child<kv::SoundControl>(w, "MMControl1")->position()), 0);
        } else {
            QVERIFY(win.f.dialogs.messages.empty());
            QCOMPARE(kvtest::Child<QSlider>(w, "Slider1")->value(), position);
            QCOMPARE(int(kvtest::Child<kv::SoundControl>(w, "MMControl1")->position()), position);
        }
    }

    // Every item has an access key, unique among the items of its menu that are shown
    // (the port items shown are those of the ports that exist), and "…" ends exactly the
    // captions of the items that open a dialog (a file, colour or text dialog, or a
    // window of their own).
    void menusHaveAccessKeysAndEllipses()
    {
        Window win;
        frmMain& w = *win.f.w;
        // Enabled so its item is triggered and checked for an ellipsis like the others.
        kvtest::Child<QPushButton>(w, "cmdSaveAs")->setEnabled(true);
        QList<QMenu*> menus;
        QStringList bar;
        for (QAction* top : w.menuBar()->actions()) {
            // Every top-level item needs an access key whether shown or not, but only the shown
            // ones must be unique, as the next check uses only their keys.
            QVERIFY2(!AccessKey(top->text()).isNull(), qPrintable(top->text()));
            if (top->isVisible())
                bar << AccessKey(top->text());
            CollectMenus(top->menu(), menus);
        }
        // A set of the visible keys smaller than the list means two top-level menus share a key.
        QCOMPARE(QSet<QString>(bar.begin(), bar.end()).size(), bar.size());

        // No shortcut is claimed twice (a shared one would trigger neither item).
        QMap<QString, QString> shortcuts;
        // Shortcuts are collected across all menus, so a clash between two menus is caught as
        // well.
        for (QMenu* menu : menus)
            for (QAction* a : menu->actions())
                if (!a->shortcut().isEmpty()) {
                    const QString keys = a->shortcut().toString();
                    QVERIFY2(!shortcuts.contains(keys), qPrintable(keys + ": " + a->text() + " and " + shortcuts[keys]));
                    shortcuts[keys] = a->text();
                }

        const QString ellipsis = QStringLiteral("\u2026");
        int checked = 0;
        for (QMenu* menu : menus) {
            QMap<QChar, QString> keys;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const QChar key = AccessKey(a->text());
                QVERIFY2(!key.isNull(), qPrintable(menu->objectName() + ": " + a->text()));
                if (a->isVisible()) {
                    QVERIFY2(!keys.contains(key), qPrintable(menu->objectName() + ": " + a->text() + " and "
                                                             + keys.value(key)));
                    keys[key] = a->text();
                }
                // Submenus, disabled items, Exit, Record and Play are not triggered. The last
                // three are checked for having no ellipsis at the end.
                if (a->menu() || !a->isEnabled() || a == kvtest::Child<QAction>(w, "mnuExit") || a == kvtest::Child<QAction>(w, "mnuSessionRecord")
                        || a == kvtest::Child<QAction>(w, "mnuSessionPlay"))
                    continue;
                // Does it open a dialog?
                const size_t files = win.f.dialogs.files.size();
                const int colours = win.f.dialogs.colourRequests;
                const size_t texts = win.f.dialogs.texts.size();
                const size_t fields = win.f.dialogs.fieldsAsked.size();
                const size_t devices = win.f.dialogs.devices.size();
                // Every fixture counter is read before the trigger, so a dialog counts when any
                // counter grows or a modal window was noted.
                win.modal.clear();
                if (a == kvtest::Child<QAction>(w, "mnuToolsUpgrade")) {
                    kvtest::WindowPeer::state(w).Comm_Port = 1;  // the upgrade needs a port chosen
                    win.f.dialogs.messageAnswers = {MsgResult::OK};  // past its warning
                }
                win.run([a] { a->trigger(); });
                // Reset after every item, so a port chosen for the upgrade does not carry over to
                // later items.
                kvtest::WindowPeer::state(w).Comm_Port = 0;
                if (a == kvtest::Child<QAction>(w, "mnuSourceConnect"))
                    QVERIFY(kvtest::RunClockUntil(kvtest::WindowPeer::sv(w).clock, [&w] { return !w.Port_Busy(); }));
                const bool dialog = win.f.dialogs.files.size() > files || win.f.dialogs.colourRequests > colours
                                 || win.f.dialogs.texts.size() > texts || win.f.dialogs.fieldsAsked.size() > fields
                                 || win.f.dialogs.devices.size() > devices
                                 || !win.modal.isEmpty();
                // The ellipsis must be present exactly when a dialog opened. The failure text
                // appends the fixture's last message for context.
                QVERIFY2(a->text().endsWith(ellipsis) == dialog,
                         qPrintable(a->text() + (dialog ? " opens a dialog" : " opens none")
                                    + (win.f.dialogs.messages.empty() ? QString() : win.f.dialogs.messages.back().text)));
                // The overview is hidden again so its visibility does not carry into later items.
                if (kvtest::Find<kv::OverviewWindow>(w, "frmOverview"))
                    kvtest::Find<kv::OverviewWindow>(w, "frmOverview")->hide();
                ++checked;
            }
        }
        // Guards against a walk that found almost no items.
        QVERIFY(checked > 40);
        // Exit, Record and Play/Stop open no dialog of their own.
        for (QAction* a : {kvtest::Child<QAction>(w, "mnuExit"), kvtest::Child<QAction>(w, "mnuSessionRecord"), kvtest::Child<QAction>(w, "mnuSessionPlay")})
            QVERIFY(!a->text().endsWith(ellipsis));
    }

    // The check marks of the control items follow their controls, whoever changes them.
    void checkMarksFollowTheControls()
    {
        Window win(false);
        frmMain& w = *win.f.w;
        const std::pair<QAction*, QCheckBox*> pairs[] = {
            {kvtest::Child<QAction>(w, "mnuSessionRepeat"), kvtest::Child<QCheckBox>(w, "chkRepeat")}, {kvtest::Child<QAction>(w, "mnuMeterBmDetect"), kvtest::Child<QCheckBox>(w, "chkBmDetect")}, {kvtest::Child<QAction>(w, "mnuViewGraph"), kvtest::Child<QCheckBox>(w, "chkGraphOn")}};
        // Each pair is compared as loaded, after clicking the box and after triggering the item,
        // so the marks must follow in both directions.
        for (const auto& [item, box] : pairs) {
            QVERIFY(item->isCheckable());
            QCOMPARE(item->isChecked(), box->isChecked());
            box->click();
            QCOMPARE(item->isChecked(), box->isChecked());
            item->trigger();
            QCOMPARE(item->isChecked(), box->isChecked());
        }
        // BD counting is toggled from the label, not from a menu. The item's mark is compared only
        // after the Meter menu's aboutToShow, emitted here by hand because the menu is never
        // opened.
        w.lblBdDisplay_Click();
        emit kvtest::Child<QMenu>(w, "mnuMeter")->aboutToShow();
        QCOMPARE(kvtest::Child<QAction>(w, "mnuMeterBdCounting")->isChecked(), w.State().Bd_Counting);
        QVERIFY(w.State().Bd_Counting);
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("name");  // empty: the widget's own text
        QTest::newRow("Load") << "cmdLoadKVFile" << "Load";
        QTest::newRow("Save As") << "cmdSaveAs" << "Save As";
        QTest::newRow("Repeat") << "chkRepeat" << "Repeat";
        QTest::newRow("progress") << "hscFilePos" << "Playback progress";
        QTest::newRow("slider") << "Slider1" << "Position";
        QTest::newRow("graph switch") << "chkGraphOn" << "Show Scrolling Graph";
        QTest::newRow("graph") << "picGraph" << "Scrolling graph";
        QTest::newRow("BD COUNT") << "lblBdDisplay" << "BD COUNT 0.0";
        QTest::newRow("Zero") << "cmdResetCounter" << "Zero BD COUNT";
        QTest::newRow("Exit") << "cmdExit" << "Exit";
        QTest::newRow("dial") << "picMeterPanel" << "Dial";
        QTest::newRow("clock") << "picTime" << "Clock";
        QTest::newRow("knob") << "picKnob" << "Gain knob";
        QTest::newRow("B-M Detect") << "chkBmDetect" << "B-M Detect";
        QTest::newRow("gain up") << "cmdUp" << "Gain up";
        QTest::newRow("gain down") << "cmdDown" << "Gain down";
        QTest::newRow("lag warning") << "lblWarning" << "Needle lag warning";
        // The empty names: each of these labels must be heard by its own current text, compared
        // with QLabel::text.
        QTest::newRow("dial value") << "lblOutput" << "";
        QTest::newRow("gain factor") << "lblGain" << "";
        QTest::newRow("loaded file") << "lblLoadedFile" << "";
        // Play, Stop and Record are buttons inside the sound control, reached through its getters
        // instead of by object name.
        QTest::newRow("play") << "Play" << "Play";
        QTest::newRow("stop") << "Stop" << "Stop";
        QTest::newRow("record") << "Record" << "Record";
        QTest::newRow("overview") << "picOverview" << "Session overview";
    }

    void accessibleNames()
    {
        QFETCH(QString, widget);
        QFETCH(QString, name);
        Window win;
        frmMain& w = *win.f.w;
        // The overview is opened so that its picture exists, and the descriptions are set
        // explicitly before being read.
        kvtest::Child<QAction>(w, "mnuViewOverview")->trigger();
        w.Describe_Controls();
        QWidget* target = nullptr;
        if (widget == QLatin1String("Play"))
            target = kvtest::Child<kv::SoundControl>(w, "MMControl1")->playButton();
        else if (widget == QLatin1String("Stop"))
            target = kvtest::Child<kv::SoundControl>(w, "MMControl1")->stopButton();
        else if (widget == QLatin1String("Record"))
            target = kvtest::Child<kv::SoundControl>(w, "MMControl1")->recordButton();
        else if (widget == QLatin1String("picOverview"))
            target = kvtest::Find<kv::OverviewWindow>(w, "frmOverview")->picOverview;
        else
            target = w.findChild<QWidget*>(widget);
        QVERIFY2(target, qPrintable(widget));
        QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(target);
        QVERIFY(ai);
        const QString heard = ai->text(QAccessible::Name);
        const QString description = ai->text(QAccessible::Description);
        if (name.isEmpty()) {
            auto* label = qobject_cast<QLabel*>(target);
            QVERIFY(label);
            QCOMPARE(heard, label->text());
        } else {
            QCOMPARE(heard, name);
        }
        // Never the frame's title, never a bare arrow; and every one says what it is.
        QVERIFY(heard != QLatin1String("Record / Playback"));
        QVERIFY(!heard.contains(QChar(0x25B2)) && !heard.contains(QChar(0x25BC)));
        // Every target must also carry a non-empty description.
        QVERIFY2(!description.isEmpty(), qPrintable(widget));
    }

    // The values a screen reader hears change with the meter: the dial's reading, the
    // knob's gain, the position in the overview.
    void describedValuesFollowTheMeter()
    {
        Window win;
        frmMain& w = *win.f.w;
        kvtest::Child<QAction>(w, "mnuViewOverview")->trigger();
        w.Go_Up();
        w.Overview_Seek(2000);  // shows the reading there, then the readout is set
        // The readout is overwritten after the seek, so the dial's description must take the
        // label's text at the moment Describe_Controls runs.
        kvtest::Child<QLabel>(w, "lblOutput")->setText(QStringLiteral("3.25"));
        w.Describe_Controls();
        QCOMPARE(kvtest::Child<kv::DrawSurface>(w, "picMeterPanel")->accessibleDescription(), QStringLiteral("Value 3.25"));
        // Only containment is checked, so any gain value passes as long as the knob's description
        // includes the gain label's text.
        QVERIFY2(kvtest::Child<kv::DrawSurface>(w, "picKnob")->accessibleDescription().contains(kvtest::Child<QLabel>(w, "lblGain")->text()),
                 qPrintable(kvtest::Child<kv::DrawSurface>(w, "picKnob")->accessibleDescription()));
        // The seek to 2000 ms in the five-second pair reads as 00:02 of 00:05, after the loaded
        // pair's name.
        QCOMPARE(kvtest::Find<kv::OverviewWindow>(w, "frmOverview")->picOverview->accessibleDescription(), QStringLiteral("pair, position 00:02 of 00:05"));
    }
};

// QTEST_MAIN builds a full QApplication, which the real widgets, popups and key events need.
QTEST_MAIN(KeyboardAccessTest)
#include "keyboard_access_test.moc"
#include "support/WindowParts.h"
