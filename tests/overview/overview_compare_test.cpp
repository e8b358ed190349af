// Compare With: a second session over the overview's own, aligned on the starts or on a
// marker of each. The values under the pointer and their difference are those read
// from the two data files at the aligned times; the picture shows the second trace;
// the button asks for the session and the alignment.

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <map>
#include <optional>

#include "overview/OverviewWidget.h"
#include "overview/OverviewWindow.h"
#include "overview/SessionRecords.h"
#include "overview/SessionScan.h"
#include "overview/SpanComparison.h"
#include "overview/SpanFigures.h"
#include "overview/overview_test_util.h"
#include "platform/Dialogs.h"
#include "platform/WavFile.h"

using namespace kv;

namespace {

// A: a record every 20 ms from 20 ms for 30 s, a triangle wave. B: a record every 20 ms
// from 7 ms for 40 s, a slower wave around another level, with a second-long stretch
// without readings at 20 s and a link loss at 25 s.
std::vector<std::pair<int32_t, int32_t>> RecordsA()
{
    std::vector<std::pair<int32_t, int32_t>> r;
    for (int t = 20, i = 0; t <= 30000; t += 20, ++i)
        r.emplace_back(30000 + std::abs(i % 100 - 50) * 20, t);
    return r;
}
std::vector<std::pair<int32_t, int32_t>> RecordsB()
{
    std::vector<std::pair<int32_t, int32_t>> r;
    for (int t = 7, i = 0; t <= 40000; t += 20, ++i) {
        if (t >= 20000 && t < 21200)
            continue;
        r.emplace_back(t >= 25000 && t < 25100 ? 0 : 27000 + std::abs(i % 300 - 150) * 9, t);
    }
    return r;
}

// The dial value the data file `kvd` gives at `ms`: its reading stamped nearest within a
// second (the earliest of equally near ones), read straight from the file; nullopt
// when there is none or it is a link loss.
std::optional<double> FromFile(const QString& kvd, int64_t ms)
{
    FileRecords records(kvd);
    QString why;
    if (!records.rewind(why))
        return std::nullopt;
    DataRecord r;
    int64_t bestD = 1001;
    int32_t best = -1;
    while (records.next(r)) {
        const int64_t d = std::llabs(int64_t(r.Rec_Time) - ms);
        if (d < bestD) {
            bestD = d;
            best = r.Rec_Reading;
        }
    }
    if (best <= 0)
        return std::nullopt;
    return DialOf(best);
}

}  // namespace

class OverviewCompareTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString a_, b_;
    std::vector<SessionMarker> markersA_{{4000, QStringLiteral("pump on")}, {12000, QStringLiteral("pump off")}};
    std::vector<SessionMarker> markersB_{{15000, QStringLiteral("later")}, {9130, QStringLiteral("pump on")}};
    ScriptedDialogs dialogs_;
    std::unique_ptr<OverviewWindow> w_;

private slots:
    void initTestCase()
    {
        a_ = dir_.filePath(QStringLiteral("monday.kvd"));
        b_ = dir_.filePath(QStringLiteral("tuesday.kvd"));
        QVERIFY(kvtest::writeBytes(a_, kvtest::dataFileBytes(RecordsA())));
        QVERIFY(kvtest::writeBytes(b_, kvtest::dataFileBytes(RecordsB())));
        OverviewHooks hooks;
        hooks.sessionFile = [this] { return a_; };
        hooks.markersOf = [this](const QString& kvd) {
            return QFileInfo(kvd).fileName() == QLatin1String("tuesday.kvd") ? markersB_ : std::vector<SessionMarker>{};
        };
        w_ = std::make_unique<OverviewWindow>(std::move(hooks), dialogs_);
        w_->resize(1000, 400);
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        w_->Refresh();
        w_->setMarkers(markersA_);
        QCOMPARE(w_->picOverview->series().size(), 1500);
    }

    void valuesUnderThePointer_data()
    {
        QTest::addColumn<int>("ownMarker");    // -1: the start
        QTest::addColumn<int>("otherMarker");  // in time order
        QTest::addColumn<qlonglong>("offset");  // B's time less A's
        QTest::addColumn<qlonglong>("ms");      // A's time under the pointer
        QTest::newRow("starts, early") << -1 << -1 << 0LL << 1013LL;
        QTest::newRow("starts, mid") << -1 << -1 << 0LL << 14990LL;
        QTest::newRow("starts, where B has no reading") << -1 << -1 << 0LL << 20600LL;
        QTest::newRow("starts, B's link loss") << -1 << -1 << 0LL << 25050LL;
        QTest::newRow("markers, at the marker") << 0 << 0 << 5130LL << 4000LL;
        QTest::newRow("markers, after") << 0 << 0 << 5130LL << 17777LL;
        QTest::newRow("markers, before B starts") << 1 << 0 << -2870LL << 1500LL;
        QTest::newRow("start with B's later marker") << -1 << 1 << 15000LL << 26000LL;
    }
    void valuesUnderThePointer()
    {
        QFETCH(int, ownMarker);
        QFETCH(int, otherMarker);
        QFETCH(qlonglong, offset);
        QFETCH(qlonglong, ms);
        QString why;
        QVERIFY2(w_->compareWith(b_, ownMarker, otherMarker, why), qPrintable(why));
        OverviewWidget* o = w_->picOverview;
        QCOMPARE(o->compareOffsetMs(), offset);
        const OverviewWidget::PointerValues v = o->valuesAt(ms);
        const std::optional<double> a = FromFile(a_, ms);
        const std::optional<double> b = FromFile(b_, ms + offset);
        QCOMPARE(v.has, a.has_value());
        QCOMPARE(v.compareHas, b.has_value());
        QCOMPARE(v.compareMs, ms + offset);
        if (a)
            QCOMPARE(v.dial, *a);
        if (b)
            QCOMPARE(v.compareDial, *b);
        const QString text = o->readoutText(ms);
        if (a && b) {
            QCOMPARE(v.difference(), *a - *b);
            QVERIFY2(text.contains(QStringLiteral("difference %1").arg(*a - *b, 0, 'f', 2)), qPrintable(text));
        } else {
            QVERIFY2(!text.contains(QStringLiteral("difference")), qPrintable(text));
        }
        if (b)
            QVERIFY2(text.contains(QStringLiteral("tuesday%1: dial %2")
                                       .arg(offset ? QStringLiteral(" at ") + OverviewTimeText(ms + offset, true)
                                                   : QString())
                                       .arg(*b, 0, 'f', 2)),
                     qPrintable(text));
    }

    // The picture saved shows the second trace in its colour, with its legend entry;
    // without the comparison neither is there.
    void pictureShowsTheComparison()
    {
        auto countCompare = [](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += QColor(img.pixel(x, y)) == OverviewStyle::CompareTrace();
            return n;
        };
        QString why;
        QVERIFY(w_->compareWith(b_, -1, -1, why));
        const QImage with = w_->picOverview->picture(1.0);
        QVERIFY(countCompare(with) > 500);
        w_->stopComparing();
        QVERIFY(!w_->picOverview->comparing());
        QCOMPARE(countCompare(w_->picOverview->picture(1.0)), 0);
        QVERIFY(!w_->picOverview->readoutText(5000).contains(QStringLiteral("tuesday")));
    }

    // The button: the session chosen by its sound file, aligned as the user picks.
    void buttonAsksForTheSessionAndTheAlignment()
    {
        dialogs_.fileAnswers.push_back(dir_.filePath(QStringLiteral("tuesday.wav")));
        bool asked = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            asked = true;
            d->findChild<QComboBox*>(QStringLiteral("cboAlignOwn"))->setCurrentIndex(1);    // A's first marker
            d->findChild<QComboBox*>(QStringLiteral("cboAlignOther"))->setCurrentIndex(1);  // B's earliest
            d->accept();
        });
        w_->cmdCompare->click();
        QVERIFY(asked);
        QCOMPARE(w_->comparedFile(), b_);
        QCOMPARE(w_->picOverview->compareOffsetMs(), 9130 - 4000);
        QVERIFY(w_->cmdStopCompare->isVisibleTo(w_.get()));
        w_->cmdStopCompare->click();
        QVERIFY(w_->comparedFile().isEmpty());
    }

    // The span panel while comparing: the compared session's figures are those of its
    // own data file over the same span at the aligned times, and each difference is the
    // first's figure less the second's.
    void spanFiguresOfBoth_data()
    {
        QTest::addColumn<int>("ownMarker");
        QTest::addColumn<int>("otherMarker");
        QTest::addColumn<qlonglong>("from");   // A's span
        QTest::addColumn<qlonglong>("to");
        QTest::addColumn<qlonglong>("bFrom");  // the same span in B's time
        QTest::addColumn<qlonglong>("bTo");
        QTest::newRow("starts") << -1 << -1 << 2000LL << 9000LL << 2000LL << 9000LL;
        QTest::newRow("markers, over B's gap and link loss") << 0 << 0 << 15000LL << 21000LL << 20130LL << 26130LL;
        QTest::newRow("markers, B's later marker inside") << 0 << 0 << 9000LL << 12000LL << 14130LL << 17130LL;
        QTest::newRow("span begins before B starts") << 1 << 0 << 1000LL << 6000LL << 0LL << 3130LL;
        QTest::newRow("span wholly before B starts") << 1 << 0 << 500LL << 2500LL << 0LL << 0LL;
        QTest::newRow("span runs past B's end") << -1 << 1 << 22000LL << 30000LL << 37000LL << 45000LL;
        QTest::newRow("dragged backwards") << -1 << -1 << 9000LL << 2000LL << 2000LL << 9000LL;
    }
    void spanFiguresOfBoth()
    {
        QFETCH(int, ownMarker);
        QFETCH(int, otherMarker);
        QFETCH(qlonglong, from);
        QFETCH(qlonglong, to);
        QFETCH(qlonglong, bFrom);
        QFETCH(qlonglong, bTo);
        QString why;
        QVERIFY2(w_->compareWith(b_, ownMarker, otherMarker, why), qPrintable(why));
        QVERIFY(w_->showSpan(from, to));
        QVERIFY(w_->comparedSpanShown());
        SpanFigures a, b;
        QVERIFY2(ScanSessionSpan(a_, from, to, markersA_, a, why), qPrintable(why));
        QVERIFY2(ScanSessionSpan(b_, bFrom, bTo, markersB_, b, why), qPrintable(why));
        const SpanFigures& shown = w_->comparedSpanFigures();
        QCOMPARE(shown.fromMs, bFrom);
        QCOMPARE(shown.toMs, bTo);
        QCOMPARE(shown.readings, b.readings);
        QCOMPARE(shown.dialReadings, b.dialReadings);
        QCOMPARE(shown.readingMin, b.readingMin);
        QCOMPARE(shown.readingMax, b.readingMax);
        QCOMPARE(shown.readingMean, b.readingMean);
        QCOMPARE(shown.readingSd, b.readingSd);
        QCOMPARE(shown.gaps, b.gaps);
        QCOMPARE(shown.gapMs, b.gapMs);
        QCOMPARE(shown.linkLosses, b.linkLosses);
        QCOMPARE(shown.linkLossMs, b.linkLossMs);
        QCOMPARE(shown.markers, b.markers);
        QCOMPARE(w_->spanFigures().readings, a.readings);

        // The differences, worked out here from the two files' figures.
        const bool dial = a.dialReadings > 0 && b.dialReadings > 0;
        const std::map<QByteArray, std::optional<double>> expected = {
            {"duration_s", (a.durationMs() - b.durationMs()) / 1000.0},
            {"readings", double(a.readings - b.readings)},
            {"dial_min", dial ? std::optional<double>(DialOf(a.readingMin) - DialOf(b.readingMin)) : std::nullopt},
            {"dial_max", dial ? std::optional<double>(DialOf(a.readingMax) - DialOf(b.readingMax)) : std::nullopt},
            {"dial_mean", dial ? std::optional<double>(DialOf(a.readingMean) - DialOf(b.readingMean)) : std::nullopt},
            {"dial_sd", dial ? std::optional<double>((a.readingSd - b.readingSd) / 10240) : std::nullopt},
            {"gaps", double(a.gaps - b.gaps)},
            {"gap_s", (a.gapMs - b.gapMs) / 1000.0},
            {"link_losses", double(a.linkLosses - b.linkLosses)},
            {"link_loss_s", (a.linkLossMs - b.linkLossMs) / 1000.0},
            {"markers", double(a.markers - b.markers)},
        };
        const QString panel = w_->lblSpan->text();
        QVERIFY2(panel.contains(QStringLiteral("tuesday")), qPrintable(panel));
        int checked = 0;
        for (const SpanComparisonRow& row : CompareSpans(w_->spanFigures(), shown)) {
            const auto it = expected.find(QByteArray(row.key));
            if (it == expected.end())
                continue;
            ++checked;
            if (!it->second) {
                QVERIFY2(row.difference.isEmpty(), row.key);
                continue;
            }
            bool number = false;
            const double d = row.difference.toDouble(&number);
            QVERIFY2(number, qPrintable(QStringLiteral("%1: %2").arg(row.key, row.difference)));
            QVERIFY2(std::abs(d - *it->second) < 0.0006,
                     qPrintable(QStringLiteral("%1: %2, not %3").arg(row.key, row.difference).arg(*it->second)));
            QVERIFY2(panel.contains(row.difference), qPrintable(QStringLiteral("%1 not in the panel").arg(row.difference)));
        }
        QCOMPARE(checked, int(expected.size()));
    }

    // The comparison begun or ended while a span shows brings its figures or takes them away.
    void spanFollowsTheComparison()
    {
        w_->stopComparing();
        QVERIFY(w_->showSpan(3000, 8000));
        QVERIFY(!w_->comparedSpanShown());
        QVERIFY(!w_->lblSpan->text().contains(QStringLiteral("tuesday")));
        QString why;
        QVERIFY(w_->compareWith(b_, -1, -1, why));
        QVERIFY(w_->comparedSpanShown());
        QCOMPARE(w_->comparedSpanFigures().fromMs, 3000);
        QVERIFY(w_->lblSpan->text().contains(QStringLiteral("tuesday")));
        w_->cmdCopySpan_Click();
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].startsWith(QStringLiteral("monday\t")));
        QVERIFY(lines[2].startsWith(QStringLiteral("tuesday\t")));
        QVERIFY(lines[3].startsWith(QStringLiteral("difference\t")));
        w_->stopComparing();
        QVERIFY(!w_->comparedSpanShown());
        QVERIFY(!w_->lblSpan->text().contains(QStringLiteral("tuesday")));
        w_->closeSpan();
    }

    void cleanupTestCase() { w_.reset(); }
};

QTEST_MAIN(OverviewCompareTest)
#include "overview_compare_test.moc"
