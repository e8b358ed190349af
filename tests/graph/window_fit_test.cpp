// The main window on the screen it runs on (the test is run once per screen size and
// scale): at its smallest, widened to the screen's whole width, and maximised, the
// whole window lies within the screen's available area, every control is visible,
// uncovered and reachable by a click, and the dial is round and whole.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "support/FakeClock.h"
#include "support/LoopDriver.h"
#include "platform/ClickLabel.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "platform/SoundControl.h"
#include "shell/frmMain.h"

using namespace kv;

class WindowFitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MemoryCommControl> comm;
    std::unique_ptr<frmMain> w;

    QList<QWidget*> controls() const
    {
        QList<QWidget*> c{kvtest::Child<QPushButton>(*w, "cmdLoadKVFile"), kvtest::Child<QPushButton>(*w, "cmdSaveAs"), kvtest::Child<QCheckBox>(*w, "chkRepeat"), kvtest::Child<QLabel>(*w, "lblLoadedFile"), kvtest::Child<QLabel>(*w, "lblWAVTime"),
                          kvtest::Child<QProgressBar>(*w, "hscFilePos"), kvtest::Child<QSlider>(*w, "Slider1"), kvtest::Child<QCheckBox>(*w, "chkGraphOn"), kvtest::Child<kv::DrawSurface>(*w, "picGraph"), kvtest::Child<QLabel>(*w, "lblBdCaption"),
                          kvtest::Child<kv::ClickLabel>(*w, "lblBdDisplay"), kvtest::Child<QPushButton>(*w, "cmdResetCounter"), kvtest::Child<QPushButton>(*w, "cmdExit"), kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel"), kvtest::Child<QLabel>(*w, "lblTime"),
                          kvtest::Child<kv::DrawSurface>(*w, "picKnob"), kvtest::Child<QLabel>(*w, "lblGain"), kvtest::Child<QCheckBox>(*w, "chkBmDetect"), kvtest::Child<QPushButton>(*w, "cmdUp"), kvtest::Child<QPushButton>(*w, "cmdDown"), kvtest::Child<QLabel>(*w, "lblOutput"),
                          kvtest::Child<QLabel>(*w, "lblWarning"), kvtest::Child<QLabel>(*w, "lblMode"), kvtest::Child<kv::SoundControl>(*w, "MMControl1")->playButton(), kvtest::Child<kv::SoundControl>(*w, "MMControl1")->stopButton(),
                          kvtest::Child<kv::SoundControl>(*w, "MMControl1")->recordButton()};
        return c;
    }

private slots:
    void initTestCase()
    {
        const QScreen* sc = QGuiApplication::primaryScreen();
        qInfo("screen %dx%d device-independent pixels at %.0f%%", sc->availableGeometry().width(),
              sc->availableGeometry().height(), sc->devicePixelRatio() * 100);
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<FakeClock>();
        dialogs = std::make_unique<ScriptedDialogs>();
        comm = std::make_unique<MemoryCommControl>();
        w = std::make_unique<frmMain>(Services{*clock, *dialogs, *comm, dir->path()});
        kvtest::Load(*w);
        w->Set_Mode_Label(QStringLiteral("demo mode"), 0, true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanup() { w.reset(); }

    void fitsAndEverythingIsReachable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("smallest") << "smallest";
        QTest::newRow("widened to the screen") << "wide";
        QTest::newRow("taller than wide") << "tall";
        QTest::newRow("maximised") << "maximised";
        QTest::newRow("full screen") << "full";
    }

    void fitsAndEverythingIsReachable()
    {
        QFETCH(QString, how);
        const QRect avail = w->screen()->availableGeometry();
        if (how == QLatin1String("smallest"))
            w->resize(100, 100);
        else if (how == QLatin1String("wide"))
            w->resize(avail.width() * 2, w->height());
        else if (how == QLatin1String("tall"))
            w->resize(w->minimumWidth(), avail.height() * 2);
        else if (how == QLatin1String("maximised"))
            w->showMaximized();
        else
            w->showFullScreen();
        QCoreApplication::processEvents();
        // The layout has settled: a second pass changes nothing.
        QTest::qWait(50);
        w->Form_Resize();
        QCoreApplication::processEvents();
        const QRect settled = w->geometry();
        w->Form_Resize();
        QCoreApplication::processEvents();
        QCOMPARE(w->geometry(), settled);

        // Whole window within the available area (unless the screen is below the
        // window's smallest size, which then is the rule).
        const QRect frame = w->frameGeometry();
        const bool screenTooSmall = avail.width() < w->minimumWidth() || avail.height() < w->minimumHeight();
        qInfo("%s: window %dx%d at (%d,%d) on %dx%d, panel %d px", qPrintable(how), frame.width(),
              frame.height(), frame.x(), frame.y(), avail.width(), avail.height(), kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->width());
        if (!screenTooSmall)
            QVERIFY2(avail.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                          .arg(frame.x()).arg(frame.y())
                                                          .arg(frame.width()).arg(frame.height())));
        if (how == QLatin1String("wide") && !screenTooSmall) {
            // The panel grew as far as the screen allows one way or the other.
            QVERIFY(avail.height() - frame.height() < 4 || avail.width() - frame.width() < 4);
        }

        // Every control is shown, inside the window's client area, and a click at its
        // middle reaches it (nothing covers it).
        const QRect client(QPoint(0, 0), w->size());
        for (QWidget* c : controls()) {
            const QString what = c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className())
                                                            : c->objectName();
            QVERIFY2(c->isVisibleTo(w.get()), qPrintable(what));
            const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
            QVERIFY2(client.contains(r), qPrintable(what));
            QVERIFY2(r.width() >= 8 && r.height() >= 8, qPrintable(what));
            // Visible inside each parent (nothing clipped away by a parent's edge).
            for (QWidget* p = c; p->parentWidget() && p != w.get(); p = p->parentWidget())
                QVERIFY2(QRect(QPoint(0, 0), p->parentWidget()->size()).contains(p->geometry()),
                         qPrintable(what + QLatin1String(" in ") + p->parentWidget()->objectName()));
            QWidget* hit = w->childAt(r.center());
            QVERIFY2(hit && (hit == c || c->isAncestorOf(hit)),
                     qPrintable(what + QLatin1String(" covered by ") + (hit ? hit->objectName() : QString())));
        }

        // The dial: the panel is square and within the client area below the menu bar;
        // the face is a full circle of the dial colour, centred on the panel.
        const QRect panel(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->mapTo(w.get(), QPoint(0, 0)), kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->size());
        QCOMPARE(panel.width(), panel.height());
        QVERIFY(panel.top() >= w->menuBar()->height());
        const QImage img = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->composed().convertToFormat(QImage::Format_RGB32);
        const QRgb face = ToQColor(w->State().Dial_Color).rgb();
        int left = img.width(), right = -1, top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] == face) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const int d = right - left + 1;
        QVERIFY(d > img.width() * 0.7);
        QVERIFY(std::abs((bottom - top + 1) - d) <= 2);                      // round
        QVERIFY(left > 0 && top > 0 && right < img.width() - 1 && bottom < img.height() - 1);  // whole
        QVERIFY(std::abs((left + right) - (img.width() - 1)) <= 2);          // centred
        QVERIFY(std::abs((top + bottom) - (img.height() - 1)) <= 2);
        // Along the rim, every point just inside the face has the face's colour.
        const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0, r = d / 2.0 - 3;
        for (int deg = 0; deg < 360; deg += 5) {
            const double a = deg * M_PI / 180.0;
            const QPoint p(qRound(cx + r * std::cos(a)), qRound(cy + r * std::sin(a)));
            QVERIFY2(img.pixel(p) == face, qPrintable(QString::number(deg)));
        }
    }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
#include "support/WindowParts.h"
