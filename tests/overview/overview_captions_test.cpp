// The overview's captions (title, state, axis labels and units, legend) never overlap,
// at the window's sizes and the picture's, short and long sessions, with and without
// the clock time, in small, usual and large fonts (a large font stands for a screen
// scaled up by its font). The axis units "m:s" and "clock" keep clear of "0:00" and the
// clock time under it. The play position has a colour of its own and a legend entry.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "overview/OverviewColumns.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionExport.h"
#include "overview_test_util.h"

using namespace kv;

namespace {

// A session of `seconds` with a reading every `stepMs`, rising and falling.
SessionSeries Session(int seconds, int stepMs)
{
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int ms = 0; ms <= seconds * 1000; ms += stepMs)
        recs.push_back({int32_t(2000 + (ms / stepMs % 200) * 40), ms});
    return kvtest::series(recs);
}

QString Describe(const OverviewCaption& c)
{
    return QStringLiteral("\"%1\" at %2,%3 %4x%5")
        .arg(c.text)
        .arg(c.rect.x())
        .arg(c.rect.y())
        .arg(c.rect.width())
        .arg(c.rect.height());
}

const OverviewCaption* Find(const std::vector<OverviewCaption>& all, OverviewCaption::Kind kind,
                            const QString& text = QString())
{
    for (const OverviewCaption& c : all)
        if (c.kind == kind && (text.isEmpty() || c.text == text))
            return &c;
    return nullptr;
}

}  // namespace

class OverviewCaptionsTest : public QObject {
    Q_OBJECT
private slots:
    void captionsDoNotOverlap_data();
    void captionsDoNotOverlap();
    void playPositionHasItsOwnColour();
};

void OverviewCaptionsTest::captionsDoNotOverlap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<int>("fontPx");

    const std::pair<const char*, QSize> sizes[] = {{"window", QSize(1000, 290)}, {"picture", kExportPictureSize},
                                                  {"narrow", {520, 240}}, {"tiny", {300, 160}}};
    const std::pair<const char*, int> lengths[] = {{"30 s", 30}, {"12 min", 720}, {"2 h", 7200}};
    for (const auto& [sizeName, size] : sizes)
        for (const auto& [lengthName, seconds] : lengths)
            for (bool clock : {false, true})
                for (int px : {11, 13, 17, 24}) {
                    const QString row = QStringLiteral("%1 %2x%3, %4, %5, %6 px")
                                            .arg(QLatin1String(sizeName))
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(QLatin1String(lengthName))
                                            .arg(clock ? QStringLiteral("clock") : QStringLiteral("no clock"))
                                            .arg(px);
                    QTest::newRow(qPrintable(row)) << size << seconds << clock << px;
                }
}

void OverviewCaptionsTest::captionsDoNotOverlap()
{
    QFETCH(QSize, size);
    QFETCH(int, seconds);
    QFETCH(bool, clock);
    QFETCH(int, fontPx);
    const SessionSeries s = Session(seconds, seconds > 3600 ? 1000 : 20);
    QFont font;
    font.setPixelSize(fontPx);
    const QFontMetrics fm(font);
    const std::vector<SessionMarker> markers{{1000, QString()}, {5000, QStringLiteral("door")}};
    OverviewOverlay o;
    o.title = QStringLiteral("A session with a rather long name, Sitzung Müller 2026-05-01 10-15");
    o.state = QStringLiteral("Playing   B-M hold");
    o.markers = &markers;
    o.cursorMs = 2000;
    if (clock)
        o.start = QDateTime(QDate(2026, 5, 1), QTime(23, 59, 50));

    for (const OverviewView& v :
         {FitWholeSession(s, OverviewPlotRect(size).width()), OverviewView{kMinMsPerColumn, 40}}) {
        const std::vector<OverviewCaption> all = OverviewCaptions(size, fm, s, v, o);
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                QVERIFY2(!all[i].rect.intersects(all[j].rect),
                         qPrintable(Describe(all[i]) + QStringLiteral(" overlaps ") + Describe(all[j])));
        // The units are there, and the time labels start right of them.
        const OverviewCaption* unit = Find(all, OverviewCaption::TimeUnit);
        QVERIFY(unit);
        QVERIFY2(unit->rect.left() >= 0, qPrintable(Describe(*unit)));
        QCOMPARE(Find(all, OverviewCaption::ClockUnit) != nullptr, clock);
        const OverviewCaption* title = Find(all, OverviewCaption::Title);
        QVERIFY(title);
        QVERIFY2(title->rect.right() <= size.width(), qPrintable(Describe(*title)));
        if (fontPx > 17 || size.width() < 500)
            continue;
        // In the usual fonts at a usual width: the start of the whole session is labelled,
        // the clock time under it, and the whole legend fits.
        if (v.firstColumn == 0) {
            const OverviewCaption* zero = Find(all, OverviewCaption::TimeLabel, QStringLiteral("0:00"));
            QVERIFY2(zero, "0:00 is labelled");
            QVERIFY(zero->rect.left() > unit->rect.right());
            if (clock)
                QVERIFY2(Find(all, OverviewCaption::ClockLabel, QStringLiteral("23:59:50")), "the start's clock time");
        }
        for (const char* entry : {"held (body motion)", "hold start", "BD fall counted", "link lost", "marker",
                                  "play position"})
            QVERIFY2(Find(all, OverviewCaption::Legend, QLatin1String(entry)), entry);
    }
}

// The play position is drawn in a colour no other mark uses, so it is not taken for a
// link loss; the legend names it in the picture that shows it.
void OverviewCaptionsTest::playPositionHasItsOwnColour()
{
    using namespace OverviewStyle;
    for (const QColor& other : {LinkMark(), Marker(), HoldMark(), BdMark(), Trace(), HoldBand(), Grid()})
        QVERIFY2(Cursor() != other, qPrintable(other.name()));

    const SessionSeries s = Session(30, 20);
    ColumnCache cache(s);
    const QSize size = kExportPictureSize;
    const OverviewView v = FitWholeSession(s, OverviewPlotRect(size).width());
    OverviewOverlay o;
    o.cursorMs = 15000;
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    PaintOverview(p, QRect(QPoint(0, 0), size), s, cache, v, o);
    p.end();
    const QRect plot = OverviewPlotRect(size);
    const int x = plot.left() + int(OverviewXOf(s, v, 15000));
    int cursorRows = 0;
    int linkPixels = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
        cursorRows += img.pixelColor(x, y) == Cursor() ? 1 : 0;
        for (int cx = plot.left(); cx <= plot.right(); ++cx)
            linkPixels += img.pixelColor(cx, y) == LinkMark() ? 1 : 0;
    }
    QVERIFY2(cursorRows > plot.height() / 2, qPrintable(QString::number(cursorRows)));
    QCOMPARE(linkPixels, 0);  // no link was lost: nothing in the plot is in the link-lost colour

    const QFontMetrics fm(QFont{});
    const std::vector<OverviewCaption> with = OverviewCaptions(size, fm, s, v, o);
    QVERIFY(Find(with, OverviewCaption::Legend, QStringLiteral("play position")));
    o.cursorMs = -1;
    const std::vector<OverviewCaption> without = OverviewCaptions(size, fm, s, v, o);
    QVERIFY(!Find(without, OverviewCaption::Legend, QStringLiteral("play position")));
}

QTEST_MAIN(OverviewCaptionsTest)
#include "overview_captions_test.moc"
