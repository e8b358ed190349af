// The main window's layout: the square panel's size rule, the height that follows the
// width (menu bar included), the items placed in panel coordinates, the left column kept
// left of the panel, and no layout at all during shutdown. Run at 100% and 200% scale:
// the logical layout is the same at both.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

#include "graph/LayoutGeometry.h"
#include "platform/ClickLabel.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

using namespace kv;

namespace {

int Px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// Shortest distance from the panel's centre to a rectangle given in panel units
// (left, top, width, height with y up).
double DistanceFromCentre(const QRectF& r)
{
    const double x0 = r.left(), x1 = r.left() + r.width();
    const double y1 = r.top(), y0 = r.top() - r.height();
    const double dx = (x0 > 0) ? x0 : (x1 < 0 ? -x1 : 0);
    const double dy = (y0 > 0) ? y0 : (y1 < 0 ? -y1 : 0);
    return std::hypot(dx, dy);
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MemoryCommControl> comm;
    std::unique_ptr<frmMain> w;

    int panelPx() const { return w->picMeterPanel->width(); }
    // The status line's height: it sits below the layout and adds only itself.
    int statusPx() const { return w->statusLine->isHidden() ? 0 : w->statusLine->height(); }
    int barsPx() const { return w->menuBar()->height() + statusPx(); }

    // Resizes the window and waits for the layout to settle (the window system may
    // deliver the resize later).
    void resizeTo(int width, int height)
    {
        w->resize(width, height);
        QCoreApplication::processEvents();
        w->Form_Resize();
        QCoreApplication::processEvents();
    }

    QRectF inPanel(const QWidget* item) const { return WidgetToPanel(item->geometry(), panelPx()); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<FakeClock>();
        dialogs = std::make_unique<ScriptedDialogs>();
        comm = std::make_unique<MemoryCommControl>();
        w = std::make_unique<frmMain>(Services{*clock, *dialogs, *comm, dir->path()});
        for (int i = 1; i <= 6; ++i)
            w->state.Grid_Levels[i] = static_cast<float>(i * 65536.0 / 7.0);
        w->Init_Gain_Labels();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanup() { w.reset(); }

    void panelFollowsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("panelTwips");
        QTest::addColumn<bool>("clampedToMinimum");
        QTest::newRow("narrower than allowed") << 500 << 6250 << true;
        QTest::newRow("11040 twips") << 736 << 6250 << false;
        QTest::newRow("11055 twips: grows") << 737 << 6255 << false;
        QTest::newRow("12000 twips") << 800 << 7200 << false;
        QTest::newRow("15000 twips") << 1000 << 10200 << false;
    }

    void panelFollowsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, panelTwips);
        QFETCH(bool, clampedToMinimum);
        resizeTo(width, 900);
        if (clampedToMinimum)
            QCOMPARE(w->width(), w->minimumWidth());
        else
            QCOMPARE(w->width(), width);
        const QRect panel = w->picMeterPanel->geometry();
        QCOMPARE(panel.width(), Px(panelTwips));
        QCOMPARE(panel.height(), panel.width());
        QCOMPARE(panel.left(), Px(4600));
        QCOMPARE(panel.top(), 0);
        // Client area with the menu bar: panel height + 850 twips, and the status line
        // below it.
        QTRY_COMPARE(w->height(), Px(panelTwips + 850) + statusPx());
        QTRY_COMPARE(w->centralWidget()->height() + barsPx(), w->height());
        QVERIFY(w->state.Resized);
        // The panel's centred coordinates.
        QCOMPARE(w->picMeterPanel->scaleLeft(), -1000.0);
        QCOMPARE(w->picMeterPanel->scaleTop(), 1000.0);
        QCOMPARE(w->picMeterPanel->scaleWidth(), 2000.0);
        QCOMPARE(w->picMeterPanel->scaleHeight(), -2000.0);
    }

    void heightOnlyResizeSnapsBack()
    {
        resizeTo(800, 900);
        QTRY_COMPARE(w->height(), Px(7200 + 850) + statusPx());
        w->resize(800, 650);
        QTRY_COMPARE(w->height(), Px(7200 + 850) + statusPx());
        QCOMPARE(w->picMeterPanel->width(), Px(7200));
        w->resize(800, 300);
        QTRY_COMPARE(w->height(), Px(7200 + 850) + statusPx());
    }

    void nothingChangesDuringShutdown()
    {
        resizeTo(800, 900);
        const QRect panel = w->picMeterPanel->geometry();
        const QRect knob = w->picKnob->geometry();
        w->state.Resized = false;
        w->state.Quit_Flag = true;
        w->resize(1000, 620);
        QCoreApplication::processEvents();
        w->Form_Resize();
        QCoreApplication::processEvents();
        QCOMPARE(w->picMeterPanel->geometry(), panel);
        QCOMPARE(w->picKnob->geometry(), knob);
        QCOMPARE(w->height(), 620);  // not snapped to the panel
        QVERIFY(!w->state.Resized);
    }

    void itemsLandAtTheirCoordinates_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest panel") << 736;
        QTest::newRow("wide window") << 1000;
    }

    void itemsLandAtTheirCoordinates()
    {
        QFETCH(int, width);
        resizeTo(width, 900);
        const int P = panelPx();
        const double tol = 2000.0 / P;  // one pixel in panel units
        struct Item {
            const char* name;
            QWidget* widget;
            double left, top, width, height;  // height < 0: as designed, not checked
        };
        const Item items[] = {
            {"picTime", w->picTime, 600, 1000, 400, 400},
            {"picKnob", w->picKnob, -1000, -600, 400, 400},
            {"cmdUp", w->cmdUp, 800, -600, 150, 150},
            {"cmdDown", w->cmdDown, 800, -800, 150, 150},
            {"chkBmDetect", w->chkBmDetect, -250, -850, 500, -1},
        };
        for (const Item& it : items) {
            const QRectF r = inPanel(it.widget);
            const QString what = QString::fromLatin1(it.name);
            QVERIFY2(std::abs(r.left() - it.left) <= tol, qPrintable(what));
            QVERIFY2(std::abs(r.top() - it.top) <= tol, qPrintable(what));
            QVERIFY2(std::abs(r.width() - it.width) <= tol, qPrintable(what));
            if (it.height >= 0)
                QVERIFY2(std::abs(r.height() - it.height) <= tol, qPrintable(what));
        }
        // The digital clock's corner; the gain text centred over the knob at -500.
        const QRectF time = inPanel(w->lblTime);
        QVERIFY(std::abs(time.left() - 550) <= tol && std::abs(time.top() - 925) <= tol);
        QVERIFY(time.left() + time.width() <= 1000 + tol);
        const QRectF gain = inPanel(w->lblGain);
        QVERIFY(std::abs(gain.left() + gain.width() / 2 - (-800)) <= tol);
        QVERIFY(std::abs(gain.top() - (-500)) <= tol);

        // The dial disc (radius 750) and the hub (radius 100) as filled shapes, read
        // from pixels between the scale's ticks (49 degrees clockwise from the top).
        const double a = 49.0 * M_PI / 180.0;
        auto at = [&](double r) { return FromQColor(w->picMeterPanel->pixelAt(r * std::sin(a), r * std::cos(a))); };
        const VbColor dial = w->state.Dial_Color;
        const VbColor back = w->picMeterPanel->backColor();
        QCOMPARE(at(720), dial);
        QCOMPARE(at(785), back);
        QCOMPARE(at(80), VbColor(Palette::Black));
        QCOMPARE(at(125), dial);

        // Readout below the hub, inside the disc, above the scale labels at -620.
        const QRectF out = inPanel(w->lblOutput);
        QVERIFY(out.top() < -100);
        QVERIFY(out.top() - out.height() > -620);
        QVERIFY(std::hypot(out.left(), out.top() - out.height()) < 750);
        QVERIFY(std::hypot(out.left() + out.width(), out.top() - out.height()) < 750);
        // The warning block and mode text in the corner, clear of ticks (radius 800).
        QVERIFY(DistanceFromCentre(inPanel(w->lblWarning)) > 800);
        QVERIFY(DistanceFromCentre(inPanel(w->lblMode)) > 800);
        for (QWidget* it : {static_cast<QWidget*>(w->lblOutput), static_cast<QWidget*>(w->lblWarning),
                            static_cast<QWidget*>(w->lblMode), static_cast<QWidget*>(w->lblTime)})
            QVERIFY(QRect(0, 0, P, P).contains(it->geometry()));
    }

    void leftColumnStaysLeftOfThePanel_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest") << 736;
        QTest::newRow("wide") << 1100;
    }

    void leftColumnStaysLeftOfThePanel()
    {
        QFETCH(int, width);
        resizeTo(width, 900);
        QTRY_COMPARE(w->centralWidget()->height() + barsPx(), w->height());
        const int client = w->centralWidget()->height();
        const QList<QWidget*> column{w->fraRecord, w->picGraphBox, w->lblBdCaption, w->lblBdDisplay,
                                     w->cmdResetCounter, w->cmdExit};
        for (int i = 0; i < column.size(); ++i) {
            const QRect g = column[i]->geometry();
            QVERIFY2(g.left() >= 0 && g.right() < Px(4600), qPrintable(column[i]->objectName()));
            QVERIFY2(g.top() >= 0 && g.bottom() < client, qPrintable(column[i]->objectName()));
            for (int j = i + 1; j < column.size(); ++j)
                QVERIFY2(!g.intersects(column[j]->geometry()),
                         qPrintable(column[i]->objectName() + QLatin1Char('/') + column[j]->objectName()));
        }
        // Children of the record group and the graph box stay inside them.
        for (QGroupBox* box : {w->fraRecord, w->picGraphBox})
            for (QWidget* c : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                QVERIFY2(QRect(QPoint(0, 0), box->size()).contains(c->geometry()), qPrintable(c->objectName()));
        // The sound control's holder has room for a row of buttons 26 pixels high.
        QVERIFY(w->fraSound->height() >= 26 + 4);
        QVERIFY(w->picGraph->height() >= 100);
    }

    // The status line lies below the whole layout, across the window, and every other
    // item keeps the place it has without it.
    void statusLineAddsOnlyItsHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest") << 736;
        QTest::newRow("wide") << 1100;
    }

    void statusLineAddsOnlyItsHeight()
    {
        QFETCH(int, width);
        // The window without its status line (and without the room the line adds to its
        // smallest size).
        const int lineHint = w->statusLine->sizeHint().height();
        w->statusLine->hide();
        w->setMinimumHeight(w->minimumHeight() - lineHint);
        resizeTo(width, 900);
        QTRY_COMPARE(w->height(), Px(PanelTwips(width * 15) + 850));
        QMap<QString, QRect> without;
        const QList<QWidget*> items = w->centralWidget()->findChildren<QWidget*>();
        for (QWidget* c : items)
            without[c->objectName() + QString::number(quintptr(c))] = c->geometry();
        const int heightWithout = w->height();

        w->statusLine->show();
        w->setMinimumHeight(w->minimumHeight() + lineHint);
        resizeTo(width, 900);
        QVERIFY(statusPx() > 10);
        QTRY_COMPARE(w->height(), heightWithout + statusPx());
        QCOMPARE(w->statusLine->geometry().top(), w->menuBar()->height() + w->centralWidget()->height());
        QCOMPARE(w->statusLine->width(), w->width());
        QCOMPARE(w->statusLine->geometry().bottom(), w->height() - 1);
        for (QWidget* c : items)
            QVERIFY2(without[c->objectName() + QString::number(quintptr(c))] == c->geometry(),
                     qPrintable(c->objectName()));
    }

    void textsAreNotClipped()
    {
        resizeTo(736, 900);
        w->lblMode->setText(QStringLiteral("demo mode"));
        w->lblOutput->setText(QStringLiteral("6.45"));
        w->lblGain->setText(QStringLiteral("1.75"));
        w->lblBdDisplay->setText(QStringLiteral("999.9"));
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->text().isEmpty() || !b->isVisibleTo(w.get()))
                continue;
            // Push buttons ask for a style minimum wider than their text; what matters is
            // that the text itself fits with a little room.
            const int needed = qobject_cast<QPushButton*>(b)
                ? b->fontMetrics().horizontalAdvance(b->text()) + 8 : b->sizeHint().width();
            QVERIFY2(needed <= b->width() + 1, qPrintable(b->objectName()));
            QVERIFY2(b->fontMetrics().height() <= b->height(), qPrintable(b->objectName()));
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (l->text().isEmpty() || l->parentWidget() == nullptr || l->window() != w.get())
                continue;
            // The status line shortens its texts with "…" by design (whole in the tool tip).
            if (l->parentWidget() == w->statusLine)
                continue;
            QVERIFY2(l->sizeHint().width() <= l->width() + 1, qPrintable(l->objectName() + QLatin1Char(' ') + l->text()));
            QVERIFY2(l->fontMetrics().height() <= l->height() + 2, qPrintable(l->objectName()));
        }
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
