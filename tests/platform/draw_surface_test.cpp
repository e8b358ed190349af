// The drawing surface: user scale (y up with a negative height), lines, circles, arcs
// and pie wedges with the negative-angle convention, points, text, shapes beneath the
// drawing, Cls, and drawing that survives repaints at any device pixel ratio.

#include <QtTest>
#include <cmath>

#include "platform/DrawSurface.h"

using namespace kv;

namespace {
constexpr VbColor kBack = 0x808080;
constexpr VbColor kRed = 0x0000FF;
constexpr VbColor kBlue = 0xFF0000;

bool Is(const QColor& c, VbColor want)
{
    return FromQColor(c) == want;
}

// Colour of the image at a logical (device-independent) position.
QColor At(const QImage& img, double x, double y)
{
    const qreal r = img.devicePixelRatio();
    return img.pixelColor(qBound(0, int(x * r), img.width() - 1), qBound(0, int(y * r), img.height() - 1));
}
}  // namespace

class DrawSurfaceTest : public QObject {
    Q_OBJECT

    DrawSurface* make(double l, double t, double w, double h)
    {
        auto* s = new DrawSurface;
        s->resize(200, 200);
        s->setBackColor(kBack);
        s->setScale(l, t, w, h);
        s->Cls();
        return s;
    }

private slots:
    void negativeHeightPutsYUp()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        QCOMPARE(s->toWidget(0, 0), QPointF(100, 100));
        QCOMPARE(s->toWidget(-1000, 1000), QPointF(0, 0));
        QCOMPARE(s->toWidget(1000, -1000), QPointF(200, 200));
        // A short vertical line in the upper half shows above the centre on screen.
        s->setDrawWidth(3);
        s->line(0, 200, 0, 800, kRed);
        QVERIFY(Is(s->pixelAt(0, 500), kRed));
        QVERIFY(Is(s->pixelAt(0, -500), kBack));
        QVERIFY(Is(At(s->composed(), 100, 50), kRed));
        QVERIFY(Is(At(s->composed(), 100, 150), kBack));
    }

    void positiveScaleAndBox()
    {
        std::unique_ptr<DrawSurface> s(make(0, 0, 65900, 251));
        s->box(0, 0, 65536, 250, kBlue);
        const QImage img = s->composed();
        QVERIFY(Is(At(img, 0, 100), kBlue));           // left edge
        QVERIFY(Is(At(img, 100, 100), kBack));         // inside stays empty
        const int right = qRound(65536.0 / 65900.0 * 200);
        QVERIFY(Is(At(img, right, 100), kBlue) || Is(At(img, right - 0.5, 100), kBlue));
    }

    // Two negative angles draw a pie wedge: both radius lines and the arc between them,
    // anticlockwise as displayed from the first to the second angle.
    void negativeAnglesDrawPieWedge()
    {
        std::unique_ptr<DrawSurface> s(make(-1.1, 1.1, 2.2, -2.2));
        s->setFillColor(kRed);
        s->setFillSolid(true);
        s->arc(0, 0, 1.0, -0.0001, -(M_PI / 2));  // wedge from +x round to +y (upper right)
        QVERIFY(Is(s->pixelAt(0.4, 0.4), kRed));    // inside the wedge (filled)
        QVERIFY(Is(s->pixelAt(-0.4, 0.4), kBack));  // upper left: outside
        QVERIFY(Is(s->pixelAt(0.4, -0.4), kBack));  // lower right: outside
        QVERIFY(Is(s->pixelAt(-0.4, -0.4), kBack));
    }

    void positiveAnglesDrawOnlyTheArc()
    {
        std::unique_ptr<DrawSurface> s(make(-1.1, 1.1, 2.2, -2.2));
        s->setDrawWidth(3);
        s->arc(0, 0, 0.9, 0.0001, M_PI, kRed);  // upper half-circle, no radius lines
        QVERIFY(Is(s->pixelAt(0, 0.9), kRed));
        QVERIFY(Is(s->pixelAt(0, -0.9), kBack));
        QVERIFY(Is(s->pixelAt(0.45, 0.0), kBack));  // no radius line along +x
    }

    void oneNegativeAngleDrawsOneRadius()
    {
        std::unique_ptr<DrawSurface> s(make(-1.1, 1.1, 2.2, -2.2));
        s->setDrawWidth(3);
        s->arc(0, 0, 0.9, M_PI / 2, -M_PI, kRed);  // upper-left quarter, radius line to the end at pi
        QVERIFY(Is(s->pixelAt(-0.45, 0.0), kRed));  // radius line towards -x
        QVERIFY(Is(s->pixelAt(0.0, 0.45), kBack));  // no radius line to the start
    }

    void circlesUseTheXScaleForTheRadius()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        s->setDrawWidth(1);
        s->circle(0, 0, 500, kRed);
        QVERIFY(Is(At(s->composed(), 150, 100), kRed) || Is(At(s->composed(), 149.5, 100), kRed));
        QVERIFY(Is(At(s->composed(), 100, 100), kBack));
    }

    void psetMovesTheCurrentPositionAndPrintWritesThere()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        s->setForeColor(kBlue);
        s->setDrawWidth(5);
        s->pset(-500, 500);
        QCOMPARE(s->CurrentX, -500.0);
        QCOMPARE(s->CurrentY, 500.0);
        QVERIFY(Is(s->pixelAt(-500, 500), kBlue));
        s->CurrentX = 200;
        s->CurrentY = -200;
        QFont f;
        f.setPixelSize(20);
        s->setTextFont(f);
        s->print(QStringLiteral("88"));
        // Text lies below and to the right of its top-left corner.
        const QImage img = s->composed();
        const QPointF tl = s->toWidget(200, -200);
        int blue = 0;
        for (double y = tl.y(); y < tl.y() + 20; y += 0.5)
            for (double x = tl.x(); x < tl.x() + 24; x += 0.5)
                blue += Is(At(img, x, y), kBlue) ? 1 : 0;
        QVERIFY(blue > 10);
    }

    void shapesLieBeneathTheDrawing()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        const int disc = s->addShape(0xC0C0C0);
        s->setShapeGeometry(disc, -750, 750, 1500, 1500);
        QVERIFY(Is(s->pixelAt(0, 300), 0xC0C0C0));
        QVERIFY(Is(s->pixelAt(900, 900), kBack));
        s->setDrawWidth(3);
        s->line(0, 0, 0, 700, kRed);
        QVERIFY(Is(s->pixelAt(0, 300), kRed));
        // Erasing by drawing in the disc colour restores the face exactly.
        s->line(0, 0, 0, 700, 0xC0C0C0);
        const QImage img = s->composed();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const VbColor c = FromQColor(img.pixelColor(x, y));
                QVERIFY2(c == 0xC0C0C0 || c == kBack, "an erased line left a trace");
            }
        s->setShapeFill(disc, 0x00FF00);
        QVERIFY(Is(s->pixelAt(300, 0), 0x00FF00));
    }

    void clsDiscardsDrawingAndDrawingSurvivesRepaints()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        s->show();
        s->setDrawWidth(3);
        s->line(-800, 0, 800, 0, kRed);
        s->repaint();
        QVERIFY(Is(At(s->grab().toImage(), 100, 100), kRed));
        s->hide();
        s->show();
        s->repaint();
        QVERIFY(Is(At(s->grab().toImage(), 100, 100), kRed));
        s->Cls();
        QVERIFY(Is(s->pixelAt(0, 0), kBack));
    }

    // Lines drawn in one batch share the painter's pen where they can; the picture must be
    // exactly that of each line drawn with a painter of its own, whatever colours, draw
    // widths and other drawing (text, points, boxes with their own pens) come between.
    void batchedLinesMatchLinesDrawnOneByOne()
    {
        auto draw = [](DrawSurface& s) {
            s.setForeColor(kBlue);
            for (int i = 0; i < 12; ++i) {
                const double y = -900 + i * 150;
                if (i == 4)
                    s.setDrawWidth(3);
                if (i == 8)
                    s.setDrawWidth(1);
                if (i == 5) {
                    s.CurrentX = -900;
                    s.CurrentY = y + 60;
                    s.print(QStringLiteral("x"));
                }
                if (i == 6)
                    s.pset(0, y + 60, 0x00FF00);
                if (i == 9)
                    s.box(-950, y - 20, 950, y + 20, 0x00FFFF);
                // Default colour, the same colour twice, then another.
                s.line(-800, y, 800, y + 40, i % 3 == 0 ? std::optional<VbColor>() : (i % 3 == 1 ? kRed : 0x00FF00));
                s.line(-800, y + 10, 800, y + 50, i % 3 == 0 ? std::optional<VbColor>() : (i % 3 == 1 ? kRed : 0x00FF00));
            }
        };
        std::unique_ptr<DrawSurface> single(make(-1000, 1000, 2000, -2000));
        std::unique_ptr<DrawSurface> batched(make(-1000, 1000, 2000, -2000));
        draw(*single);
        {
            DrawSurface::Batch batch(*batched);
            draw(*batched);
        }
        const QImage a = single->composed();
        const QImage b = batched->composed();
        QCOMPARE(a.size(), b.size());
        int differ = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        QCOMPARE(differ, 0);
        QVERIFY(Is(batched->pixelAt(0, -900 + 20), kBlue));
        QVERIFY(Is(batched->pixelAt(0, -750 + 20), kRed));
    }

    // What the screen shows follows the drawing after a clear and after small changes:
    // the areas waiting for the next refresh are joined, never lost. (The screen's own
    // copy of the window is read, not a fresh rendering of the widget.)
    void screenFollowsClearsAndSmallChanges()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        if (s->devicePixelRatioF() != 1.0)
            QSKIP("the screen's copy of the window is read at a pixel ratio of 1 only");
        auto onScreen = [&s](double x, double y) {
            return At(s->screen()->grabWindow(s->winId()).toImage(), x, y);
        };
        s->setDrawWidth(3);
        s->line(-800, 500, 800, 500, kRed);
        QTRY_VERIFY(Is(onScreen(100, 50), kRed));
        s->Cls();
        s->line(-800, -500, 800, -500, kBlue);
        s->line(-800, -600, 800, -600, kRed);
        QTRY_VERIFY(Is(onScreen(100, 150), kBlue));
        QVERIFY(Is(onScreen(100, 50), kBack));
        QVERIFY(Is(onScreen(100, 160), kRed));
        // Two small changes far apart, and one inside the first.
        s->line(-900, 900, -700, 900, kBlue);
        s->line(700, -900, 900, -900, kBlue);
        s->line(-850, 900, -750, 900, kRed);
        QTRY_VERIFY(Is(onScreen(190, 190), kBlue));
        QVERIFY(Is(onScreen(20, 10), kRed));
    }

    // At a device pixel ratio of 2 (run with QT_SCALE_FACTOR=2) the backing image has
    // twice the pixels, and a 1-pixel line stays one logical pixel wide.
    void backingImageFollowsTheDevicePixelRatio()
    {
        std::unique_ptr<DrawSurface> s(make(-1000, 1000, 2000, -2000));
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        const qreal dpr = s->devicePixelRatioF();
        s->resize(201, 201);
        s->resize(200, 200);
        s->Cls();
        QCOMPARE(s->composed().width(), qCeil(200 * dpr));
        s->setDrawWidth(1);
        s->line(-1000, 0, 1000, 0, kRed);
        const QImage img = s->composed();
        int redRows = 0;
        const int x = img.width() / 3;
        for (int y = 0; y < img.height(); ++y)
            redRows += Is(img.pixelColor(x, y), kRed) ? 1 : 0;
        QCOMPARE(redRows, qMax(1, qRound(dpr)));
    }
};

QTEST_MAIN(DrawSurfaceTest)
#include "draw_surface_test.moc"
