// Where the program's other windows open: a table of screens (1024x768, 1366x768,
// 1920x1080, each at 100% and 200%, a panel along the bottom) and main windows (in a
// corner, in the middle, over the whole screen, along an edge). The frame always lies
// wholly inside the available area at its full size or the area's; beside the main
// window, on the side expected, wherever one has room.

#include <QAction>
#include <QScreen>
#include <QtTest>

#include "markers/MarkerListWindow.h"
#include "overview/OverviewWindow.h"
#include "shell/WindowPlace.h"
#include "support/WindowFixture.h"
#include "support/WindowParts.h"

using namespace kv;

namespace {
const QSize kWanted(1000, 400);  // the overview's frame at 100%
}

class WindowPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void placedInsideTheArea_data();
    void placedInsideTheArea();
    void fitFrameInside_data();
    void fitFrameInside();
    void frameInsideWhateverItsMargins_data();
    void frameInsideWhateverItsMargins();
    void windowsOpenInsideTheScreen();
};

void WindowPlaceTest::placedInsideTheArea_data()
{
    QTest::addColumn<QSize>("screen");     // device pixels
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("main");       // the main window's frame, device-independent
    QTest::addColumn<QString>("side");     // where it should go: right, left, below, above, or any

    struct Screen {
        const char* name;
        QSize px;
    };
    const Screen screens[] = {{"1024x768", {1024, 768}}, {"1366x768", {1366, 768}}, {"1920x1080", {1920, 1080}}};
    for (const Screen& sc : screens) {
        for (double scale : {1.0, 2.0}) {
            const QSize di(int(sc.px.width() / scale), int((sc.px.height() - 32 * scale) / scale));
            const QString at = QStringLiteral("%1 at %2%").arg(QLatin1String(sc.name)).arg(int(scale * 100));
            // Only the 1920 screen at 100% has room right of a 660 x 560 window in its corner.
            const bool roomRight = sc.px.width() == 1920 && scale == 1.0;
            QTest::newRow(qPrintable(at + QStringLiteral(", main in the corner")))
                << sc.px << scale << QRect(0, 0, 660, 560) << QString::fromLatin1(roomRight ? "right" : "any");
            QTest::newRow(qPrintable(at + QStringLiteral(", main in the middle")))
                << sc.px << scale << QRect((di.width() - 660) / 2, (di.height() - 560) / 2, 660, 560)
                << QStringLiteral("any");
            QTest::newRow(qPrintable(at + QStringLiteral(", main over the whole area")))
                << sc.px << scale << QRect(QPoint(0, 0), di) << QStringLiteral("any");
            QTest::newRow(qPrintable(at + QStringLiteral(", main partly off the screen")))
                << sc.px << scale << QRect(di.width() - 300, di.height() - 200, 660, 560) << QStringLiteral("any");
        }
    }
    // Room on one side only.
    QTest::newRow("1920x1080 at 100%, main at the right edge") << QSize(1920, 1080) << 1.0 << QRect(1260, 0, 660, 560)
                                                               << QStringLiteral("left");
    QTest::newRow("1366x768 at 100%, main along the top") << QSize(1366, 768) << 1.0 << QRect(0, 0, 1366, 300)
                                                          << QStringLiteral("below");
    QTest::newRow("1366x768 at 100%, main along the bottom") << QSize(1366, 768) << 1.0 << QRect(0, 436, 1366, 300)
                                                             << QStringLiteral("above");
    QTest::newRow("1920x1080 at 200%, small main in the corner") << QSize(1920, 1080) << 2.0 << QRect(0, 0, 400, 100)
                                                                 << QStringLiteral("below");
}

void WindowPlaceTest::placedInsideTheArea()
{
    QFETCH(QSize, screen);
    QFETCH(double, scale);
    QFETCH(QRect, main);
    QFETCH(QString, side);
    const QRect available(0, 0, screen.width(), screen.height() - int(32 * scale));
    const QRect mainPx(int(main.x() * scale), int(main.y() * scale), int(main.width() * scale),
                       int(main.height() * scale));
    const QRect r = PlaceBeside(available, mainPx, kWanted, scale);
    const QString got = QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    QVERIFY2(available.contains(r), qPrintable(got));
    QCOMPARE(r.size(), (kWanted * scale).boundedTo(available.size()));
    if (side == QLatin1String("any"))
        return;
    QVERIFY2(!r.intersects(mainPx), qPrintable(got));
    const int gap = int(kWindowGap * scale);
    if (side == QLatin1String("right"))
        QCOMPARE(r.left(), mainPx.right() + 1 + gap);
    else if (side == QLatin1String("left"))
        QCOMPARE(r.right(), mainPx.left() - 1 - gap);
    else if (side == QLatin1String("below"))
        QCOMPARE(r.top(), mainPx.bottom() + 1 + gap);
    else if (side == QLatin1String("above"))
        QCOMPARE(r.bottom(), mainPx.top() - 1 - gap);
}

// A remembered place on a screen that has since become smaller, or moved off it.
void WindowPlaceTest::fitFrameInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    const QRect area(0, 0, 1366, 736);
    Q_UNUSED(area);
    QTest::newRow("inside stays") << QRect(100, 100, 800, 300) << QRect(100, 100, 800, 300);
    QTest::newRow("off to the right") << QRect(1200, 100, 800, 300) << QRect(566, 100, 800, 300);
    QTest::newRow("off the bottom") << QRect(100, 600, 800, 300) << QRect(100, 436, 800, 300);
    QTest::newRow("left of the screen") << QRect(-500, -20, 800, 300) << QRect(0, 0, 800, 300);
    QTest::newRow("larger than the area") << QRect(50, 50, 2000, 900) << QRect(0, 0, 1366, 736);
    QTest::newRow("on a screen that is gone") << QRect(3000, 1500, 800, 300) << QRect(566, 436, 800, 300);
}

void WindowPlaceTest::fitFrameInside()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    QCOMPARE(FitFrameInside(QRect(0, 0, 1366, 736), frame), expected);
}

// The client area's place: grown by the window system's frame (none, thin borders, a
// title bar, a thick one), the frame lies wholly inside the available area, for the
// Markers window, the overview and a tall window, beside main windows anywhere, at
// 100% and 200%; a remembered place comes back inside as well.
void WindowPlaceTest::frameInsideWhateverItsMargins_data()
{
    QTest::addColumn<QRect>("available");  // device-independent
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("main");        // the main window's frame
    QTest::addColumn<QSize>("client");      // the size the window wants
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("remembered");

    struct Screen {
        const char* name;
        QRect available;
        double scale;
    };
    const Screen screens[] = {{"1024x768", QRect(0, 0, 1024, 736), 1.0},
                              {"1366x768", QRect(0, 0, 1366, 736), 1.0},
                              {"1920x1080 at 200%", QRect(0, 0, 960, 524), 2.0},
                              {"1366x768 panel at the top", QRect(0, 28, 1366, 740), 1.0}};
    const std::pair<const char*, QSize> windows[] = {
        {"markers", QSize(420, 320)}, {"overview", OverviewWindow::kWantedSize}, {"tall", QSize(760, 900)}};
    const std::pair<const char*, QMargins> frames[] = {{"no frame", QMargins()},
                                                       {"1 px borders", QMargins(1, 1, 1, 1)},
                                                       {"title bar", QMargins(4, 28, 4, 4)},
                                                       {"thick frame", QMargins(10, 40, 10, 10)}};
    for (const Screen& sc : screens) {
        const QRect a = sc.available;
        const std::pair<const char*, QRect> mains[] = {
            {"main in the corner", QRect(a.topLeft(), QSize(660, 500))},
            {"main at the bottom right", QRect(a.right() - 659, a.bottom() - 499, 660, 500)},
            {"main over the area", a},
            {"main below the middle", QRect(a.left() + 200, a.top() + a.height() / 2, 660, 500)}};
        for (const auto& [mainName, main] : mains)
            for (const auto& [windowName, client] : windows)
                for (const auto& [frameName, frame] : frames)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3, %4")
                                                 .arg(QLatin1String(sc.name), QLatin1String(mainName),
                                                      QLatin1String(windowName), QLatin1String(frameName))))
                        << a << sc.scale << main << client << frame << QRect();
        QTest::newRow(qPrintable(QStringLiteral("%1, remembered off the bottom right").arg(QLatin1String(sc.name))))
            << a << sc.scale << QRect(a.topLeft(), QSize(660, 500)) << QSize(420, 320) << QMargins(4, 28, 4, 4)
            << QRect(a.right() - 100, a.bottom() - 50, 420, 320);
    }
}

void WindowPlaceTest::frameInsideWhateverItsMargins()
{
    QFETCH(QRect, available);
    QFETCH(double, scale);
    QFETCH(QRect, main);
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(QRect, remembered);
    const QRect placed = ClientPlace(available, main, client, frame, scale, remembered);
    const QRect outer = placed.marginsAdded(frame);
    const QString got = QStringLiteral("frame %1,%2 %3x%4").arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height());
    QVERIFY2(available.contains(outer), qPrintable(got));
    // Full size where the area has room for it.
    const QSize roomFor = available.size().shrunkBy(frame);
    QCOMPARE(placed.size(), client.boundedTo(roomFor));
}

// The real windows, on the screen the test runs on (see CMakeLists: 1024x768, 1366x768
// and 1920x1080 at 200%): the Markers window and the overview open wholly inside the
// available area.
void WindowPlaceTest::windowsOpenInsideTheScreen()
{
    kvtest::WindowFixture f;
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    const QRect available = f.w->screen()->availableGeometry();
    kvtest::Child<QAction>(*f.w, "mnuSessionMarkers")->trigger();
    kvtest::Child<QAction>(*f.w, "mnuViewOverview")->trigger();
    for (const char* name : {"frmMarkers", "frmOverview"}) {
        auto* window = f.w->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(window, name);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect r = window->frameGeometry();
        qInfo("%s: screen %dx%d, main %d,%d %dx%d, window %d,%d %dx%d", name, available.width(), available.height(),
              f.w->frameGeometry().x(), f.w->frameGeometry().y(), f.w->frameGeometry().width(),
              f.w->frameGeometry().height(), r.x(), r.y(), r.width(), r.height());
        QVERIFY2(available.contains(r), name);
    }
}

QTEST_MAIN(WindowPlaceTest)
#include "window_place_test.moc"
