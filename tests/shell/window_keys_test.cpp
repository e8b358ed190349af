// The keyboard and the window's own preferences: each shortcut does exactly what its
// menu item does, every key-down of Space, Up and Down acts (a held key's repeats
// included) while other keys do nothing, and the window's size, place and maximised
// state come back after a restart.

#include <QtTest>
#include <QApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>

#include "support/LoopDriver.h"
#include "platform/DrawSurface.h"
#include "platform/SoundControl.h"
#include "support/WindowFixture.h"
#include "upgrade/frmAbout.h"

using namespace kv;

namespace {

using Fixture = kvtest::WindowFixture;

// A window loaded, shown and active, as a user meets it.
void ShowActive(frmMain& w)
{
    kvtest::Load(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

}  // namespace

// The files the desktop is asked to open (the User Guide), while it lives.
class DesktopOpens : public QObject {
    Q_OBJECT
public:
    DesktopOpens() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopOpens() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList names;
public slots:
    void open(const QUrl& url) { names << url.fileName(); }
};

namespace {

// What a command did, as text: the file dialogs and messages shown, the files handed to
// the desktop, the sound control's button notifications, a modal window opened, and
// whether the program is quitting.
struct Trace {
    Fixture& f;
    DesktopOpens desktop;
    QSignalSpy play{kvtest::Child<kv::SoundControl>(*f.w, "MMControl1"), &SoundControl::PlayClick};
    QSignalSpy stop{kvtest::Child<kv::SoundControl>(*f.w, "MMControl1"), &SoundControl::StopClick};
    QSignalSpy record{kvtest::Child<kv::SoundControl>(*f.w, "MMControl1"), &SoundControl::RecordClick};
    QString modal;

    explicit Trace(Fixture& fixture) : f(fixture) {}

    // Runs a command; a modal window it opens is noted and closed.
    void run(const std::function<void()>& command)
    {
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
        QCoreApplication::processEvents();
    }

    QString text() const
    {
        QStringList out;
        for (const FileRequest& r : f.dialogs.files)
            out << QStringLiteral("file(%1,%2)").arg(r.save ? "save" : "open", r.filter);
        for (const MessageRequest& m : f.dialogs.messages)
            // Each run has its own program folder; messages that name it compare alike.
            out << QStringLiteral("message(%1)").arg(QString(m.text).replace(f.dir.path(), QStringLiteral("<folder>")));
        for (const QString& name : desktop.names)
            out << QStringLiteral("open(%1)").arg(name);
        out << QStringLiteral("play %1 stop %2 record %3").arg(play.count()).arg(stop.count()).arg(record.count());
        if (!modal.isEmpty())
            out << QStringLiteral("modal ") + modal;
        if (f.w->State().Quit_Flag)
            out << QStringLiteral("quit");
        return out.join(QLatin1Char(' '));
    }
};

const QString kNothing = QStringLiteral("play 0 stop 0 record 0");

}  // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void shortcutDoesWhatItsMenuItemDoes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("stopEnabled");
        QTest::newRow("Ctrl+O Load") << "mnuSessionLoad" << QKeySequence(Qt::CTRL | Qt::Key_O) << false;
        QTest::newRow("Ctrl+S Save As") << "mnuSessionSaveAs" << QKeySequence(Qt::CTRL | Qt::Key_S) << false;
        QTest::newRow("Ctrl+R Record") << "mnuSessionRecord" << QKeySequence(Qt::CTRL | Qt::Key_R) << false;
        QTest::newRow("Ctrl+P Play") << "mnuSessionPlay" << QKeySequence(Qt::CTRL | Qt::Key_P) << false;
        QTest::newRow("Ctrl+P Stop while running") << "mnuSessionPlay" << QKeySequence(Qt::CTRL | Qt::Key_P) << true;
        QTest::newRow("Ctrl+Q Exit") << "mnuExit" << QKeySequence(Qt::CTRL | Qt::Key_Q) << false;
        QTest::newRow("F1 User Guide") << "mnuHelpHelp" << QKeySequence(Qt::Key_F1) << false;
    }

    void shortcutDoesWhatItsMenuItemDoes()
    {
        QFETCH(QString, item);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, stopEnabled);

        // The menu item carries the shortcut and sits in a visible menu of the menu bar,
        // which shows the shortcut beside its caption.
        auto prepare = [&](Fixture& f) {
            ShowActive(*f.w);
            kvtest::Child<QPushButton>(*f.w, "cmdSaveAs")->setEnabled(true);  // a take to save
            if (stopEnabled) {
                kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->setStopEnabled(true);
                kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->setPlayEnabled(false);
            }
        };
        QString byMenu, byKeys;
        {
            Fixture f;
            prepare(f);
            QAction* a = f.w->findChild<QAction*>(item);
            QVERIFY(a);
            QCOMPARE(a->shortcut(), keys);
            auto* menu = qobject_cast<QMenu*>(a->parent());
            QVERIFY(menu && f.w->menuBar()->actions().contains(menu->menuAction()));
            QVERIFY(menu->menuAction()->isVisible());
            Trace t(f);
            t.run([&] { a->trigger(); });
            byMenu = t.text();
        }
        {
            Fixture f;
            prepare(f);
            Trace t(f);
            t.run([&] { QTest::keySequence(f.w.get(), keys); });
            byKeys = t.text();
        }
        QVERIFY2(byMenu != kNothing, qPrintable(byMenu));
        QCOMPARE(byKeys, byMenu);
    }

    // A disabled button's item does nothing, by menu or by key; the item follows the
    // button's enabled state whenever it changes.
    void disabledButtonsItemDoesNothing()
    {
        Fixture f;
        ShowActive(*f.w);
        QVERIFY(!kvtest::Child<QPushButton>(*f.w, "cmdSaveAs")->isEnabled());
        QVERIFY(!kvtest::Child<QAction>(*f.w, "mnuSessionSaveAs")->isEnabled());
        Trace t(f);
        t.run([&] { QTest::keySequence(f.w.get(), QKeySequence(Qt::CTRL | Qt::Key_S)); });
        QCOMPARE(t.text(), kNothing);
        kvtest::Child<QPushButton>(*f.w, "cmdSaveAs")->setEnabled(true);
        QVERIFY(kvtest::Child<QAction>(*f.w, "mnuSessionSaveAs")->isEnabled());
        kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->setRecordEnabled(false);
        QVERIFY(!kvtest::Child<QAction>(*f.w, "mnuSessionRecord")->isEnabled());
    }

    // Every key-down runs the key handler, a held key's auto-repeats included.
    void heldSpaceKeepsSettingTheBaseLine()
    {
        Fixture f;
        ShowActive(*f.w);
        auto press = [&](bool repeat) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
            QApplication::sendEvent(kvtest::Child<kv::DrawSurface>(*f.w, "picMeterPanel"), &e);
        };
        kvtest::WindowPeer::state(*f.w).Reading = 41000;
        press(false);
        QCOMPARE(f.w->State().Base_Reading, 41000.0f);
        for (int reading : {41500, 42000, 39000}) {
            kvtest::WindowPeer::state(*f.w).Reading = reading;
            press(true);
            QCOMPARE(f.w->State().Base_Reading, float(reading));
        }
    }

    // Space at the largest reading keeps the base line within the reading range.
    void spaceAtTheTopReadingKeepsTheBaseInRange()
    {
        Fixture f;
        ShowActive(*f.w);
        kvtest::WindowPeer::state(*f.w).Reading = INT32_MAX;
        QTest::keyClick(kvtest::Child<kv::DrawSurface>(*f.w, "picMeterPanel"), Qt::Key_Space);
        QCOMPARE(f.w->State().Base_Reading, 2147483520.0f);
        QCOMPARE(RoundEven(f.w->State().Base_Reading), 2147483520);
    }

    // Only Space, Up and Down act; keys whose Qt codes happen to be 32, 38 or 40 as
    // characters ('&' and '(' share the arrow keys' codes) do nothing.
    void onlySpaceUpAndDownAct_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("gainStep");
        QTest::newRow("Up") << int(Qt::Key_Up) << 1;
        QTest::newRow("Down") << int(Qt::Key_Down) << -1;
        QTest::newRow("ampersand") << int(Qt::Key_Ampersand) << 0;
        QTest::newRow("left parenthesis") << int(Qt::Key_ParenLeft) << 0;
        QTest::newRow("letter") << int(Qt::Key_A) << 0;
    }

    void onlySpaceUpAndDownAct()
    {
        QFETCH(int, key);
        QFETCH(int, gainStep);
        Fixture f;
        ShowActive(*f.w);
        kvtest::WindowPeer::state(*f.w).Gain = 10.0f;
        QTest::keyClick(kvtest::Child<kv::DrawSurface>(*f.w, "picMeterPanel"), Qt::Key(key));
        QCOMPARE(f.w->State().Gain, 10.0f + gainStep);
        QVERIFY(!f.w->State().Quit_Flag);
    }

    void windowPlaceRestoredAfterRestart_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("size and place") << false;
        QTest::newRow("maximised") << true;
    }

    void windowPlaceRestoredAfterRestart()
    {
        QFETCH(bool, maximised);
        QTemporaryDir prefsDir;
        const QString prefs = prefsDir.filePath(QStringLiteral("window.ini"));
        QRect normal;
        {
            Fixture f;
            frmMain w(Services{f.clock, f.dialogs, f.comm, f.dir.path(), {}, prefs});
            kvtest::Load(w);
            w.Restore_Window_Place();  // nothing saved yet
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.resize(760, 500);
            w.move(37, 23);
            QTRY_COMPARE(w.width(), 760);
            QTRY_COMPARE(w.pos(), QPoint(37, 23));
            normal = w.geometry();
            if (maximised) {
                w.showMaximized();
                QTRY_VERIFY(w.isMaximized());
            }
            w.cmdExit_Click();
            // Kept apart from the session and settings files.
            for (const char* file : {"RA3.CFG", "ra3.ini"}) {
                QFile cfg(f.path(file));
                QVERIFY(cfg.open(QIODevice::ReadOnly));
                QVERIFY(!cfg.readAll().contains("geometry"));
            }
        }
        QVERIFY(QFile::exists(prefs));
        {
            Fixture f;
            frmMain w(Services{f.clock, f.dialogs, f.comm, f.dir.path(), {}, prefs});
            kvtest::Load(w);
            w.Restore_Window_Place();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.isMaximized(), maximised);
            if (maximised)
                w.showNormal();
            QTRY_COMPARE(w.geometry(), normal);
        }
    }
};

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
#include "support/WindowParts.h"
