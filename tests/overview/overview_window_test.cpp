// The overview window on the main window (offscreen, sound on the control's own clock):
// a click seeks the sound and the data together, the view follows the session and the
// main window's state, the wheel zooms around the pointer, "Save Picture..." writes
// what is shown at the screen's pixel ratio, the session's figures show under it, and
// File > "Export Session..." writes CSV or EDF+ and says where in the status line.

#include <QAction>
#include <QClipboard>
#include <QProcess>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QSlider>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <set>

#include "meter/MeterMath.h"
#include "overview/OverviewPainter.h"
#include "support/LoopDriver.h"

#include "overview/OverviewWidget.h"
#include "overview/OverviewWindow.h"
#include "overview/SpanFigures.h"
#include "overview_test_util.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/RecordingMath.h"
#include "recording/SessionPlayer.h"
#include "shell/StatusLine.h"
#include "shell/WindowPlace.h"
#include "support/WindowFixture.h"

using namespace kv;
using namespace kvtest;

namespace {

constexpr int kSessionMs = 30000;

// A 30 s pair in the program folder: silence, and a record every 20 ms (record n is
// stamped 20 * (n - 1) ms) on a slow rise.
bool WritePair(const WindowFixture& f)
{
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int t = 20; t <= kSessionMs; t += 20)
        recs.emplace_back(30000 + t / 100, t);
    WavFormat fmt;
    QString err;
    return writeBytes(f.path("pair.kvd"), dataFileBytes(recs))
        && writeWavFile(f.path("pair.wav"), fmt, QByteArray(int(fmt.bytesForMs(kSessionMs)), '\0'), err);
}

OverviewWindow* OpenOverview(WindowFixture& f)
{
    kvtest::Child<QAction>(*f.w, "mnuViewOverview")->trigger();
    OverviewWindow* o = kvtest::Find<kv::OverviewWindow>(*f.w, "frmOverview");
    if (o && QTest::qWaitForWindowExposed(o))
        o->Refresh();
    return o;
}

QPoint PointAt(OverviewWidget* w, int64_t ms)
{
    const QRect plot = w->plotRect();
    return QPoint(plot.left() + int(OverviewXOf(w->series(), w->view(), double(ms))), plot.center().y());
}

}  // namespace

class OverviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Sound on the control's own clock, unless run on a sound server (KV_SOUND_DEVICE=1).
    void initTestCase()
    {
        if (qEnvironmentVariableIntValue("KV_SOUND_DEVICE") != 1)
            qputenv("KV_NO_AUDIO", "1");
    }
    void clickKeepsSoundButtonsAndMeterInStep_data();
    void clickKeepsSoundButtonsAndMeterInStep();
    void dragSeeksWhereLetGo();
    void followsTheSessionAndTheState();
    void wheelZoomsAroundThePointer();
    void savePictureAtScreenRatio();
    void opensInsideTheScreenAndRemembersItsPlace();
    void markersShownAndAskedFor();
    void spanPanelAndCommandLine();
    void pointerReadout();
    void keys_data();
    void keys();
    void viewFollowsThePlayPosition();
    void noLinkLossForTheEmptyFirstRecord();
    void takeNamedAfterSaveAsAndSliderFollows();
    void exportSessionWritesCsv();
    void exportSessionAsChosen_data();
    void exportSessionAsChosen();
};

// The record the feeder reads next is the first one stamped at `at` or after it.
static bool FeedsFrom(WindowFixture& f, int64_t at)
{
    DataFile data;
    DataRecord next, before;
    return data.openReadOnly(f.path("pair.kvd")) && data.readRecord(f.w->State().Play_Record + 1, next)
        && next.Rec_Time >= at && next.Rec_Time - at < 20 && data.readRecord(f.w->State().Play_Record, before)
        && before.Rec_Time < at;
}

// A click on the overview: on a pair that plays, the sound plays on from there; on a
// stopped pair only the position moves. Either way the sound, the data, the slider,
// the time, the buttons, the mode text and the needle say the same thing, and stay so.
void OverviewWindowTest::clickKeepsSoundButtonsAndMeterInStep_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("stopped") << false;
    QTest::newRow("playing") << true;
}

void OverviewWindowTest::clickKeepsSoundButtonsAndMeterInStep()
{
    QFETCH(bool, playing);
    WindowFixture f;
    QVERIFY(WritePair(f));
    f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
    f.w->cmdLoadKVFile_Click();
    QVERIFY(f.dialogs.messages.empty());
    OverviewWindow* o = OpenOverview(f);
    QVERIFY(o);
    OverviewWidget* w = o->picOverview;
    QCOMPARE(w->series().size(), kSessionMs / 20);
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*f.w, "MMControl1");
    if (playing) {
        mm->pressPlay();
        QCOMPARE(mm->mode(), int(SoundControl::ModePlaying));
    }
    const int32_t readingBefore = f.w->State().Reading;

    QTest::mouseClick(w, Qt::LeftButton, {}, PointAt(w, 10000));
    const int64_t ms = mm->position();
    QVERIFY2(qAbs(ms - 10000) <= w->view().msPerColumn + (playing ? 300 : 0), qPrintable(QString::number(ms)));

    auto inStep = [&](const char* when) {
        const bool plays = mm->mode() == SoundControl::ModePlaying;
        const QString at = QStringLiteral("%1: position %2").arg(QLatin1String(when)).arg(mm->position());
        QVERIFY2(plays == playing, qPrintable(at));
        QVERIFY2(f.w->State().Playback_Mode() == playing, qPrintable(at));
        QVERIFY2(mm->playEnabled() == !playing && mm->stopEnabled() == playing, qPrintable(at));
        QVERIFY2((kvtest::Child<QLabel>(*f.w, "lblMode")->text() == QStringLiteral("playback")) == playing, qPrintable(kvtest::Child<QLabel>(*f.w, "lblMode")->text()));
        QVERIFY2(kvtest::WindowPeer::player(*f.w)->Due_Timer_Armed() == playing, qPrintable(at));
        // The slider, the overview's cursor and the sound agree (the sound moves on
        // while it plays, by up to a status update).
        QVERIFY2(qAbs(kvtest::Child<QSlider>(*f.w, "Slider1")->value() - mm->position()) <= (playing ? 250 : 0),
                 qPrintable(at + QStringLiteral(" slider %1").arg(kvtest::Child<QSlider>(*f.w, "Slider1")->value())));
        o->Refresh();
        QVERIFY2(qAbs(w->cursorMs() - mm->position()) <= (playing ? 250 : 0), qPrintable(at));
        if (!playing) {
            // It rests where it was put, the data with it, and the needle shows the
            // reading there; the time says where.
            QVERIFY2(mm->position() == ms, qPrintable(at));
            QVERIFY2(FeedsFrom(f, ms), qPrintable(QString::number(f.w->State().Play_Record)));
            QCOMPARE(f.w->State().Reading, int32_t(30000 + (ms + 19) / 20 * 20 / 100));
            QCOMPARE(kvtest::Child<QLabel>(*f.w, "lblWAVTime")->text(), Format_Play_Time(ms));
        }
    };
    inStep("after the click");
    if (!playing)
        QVERIFY(f.w->State().Reading != readingBefore);
    else
        QVERIFY2(FeedsFrom(f, ms), qPrintable(QString::number(f.w->State().Play_Record)));
    // A few of the sound control's status updates later nothing has changed its mind
    // (a stopped sound is not rewound to 0).
    QTest::qWait(350);
    inStep("after the status updates");

    if (!playing) {
        // Play plays from there, the data with it.
        int32_t firstFed = -1;
        kvtest::WindowPeer::player(*f.w)->fed = [&](int32_t, const DataRecord& rec, int32_t) {
            if (firstFed < 0)
                firstFed = rec.Rec_Time;
        };
        mm->pressPlay();
        QCOMPARE(mm->mode(), int(SoundControl::ModePlaying));
        QVERIFY(mm->stopEnabled() && !mm->playEnabled());
        QVERIFY(f.w->State().Playback_Mode());
        QVERIFY(QTest::qWaitFor([&] { return firstFed >= 0; }, 2000));
        QVERIFY2(firstFed >= ms && firstFed < ms + 300, qPrintable(QString::number(firstFed)));
        // Stop rewinds to the start, as it always has.
        mm->pressStop();
        QTest::qWait(250);
        QCOMPARE(mm->position(), 0);
        QCOMPARE(kvtest::Child<QSlider>(*f.w, "Slider1")->value(), 0);
    }
}

// A drag seeks once more where it is let go.
void OverviewWindowTest::dragSeeksWhereLetGo()
{
    WindowFixture f;
    QVERIFY(WritePair(f));
    f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
    f.w->cmdLoadKVFile_Click();
    OverviewWindow* o = OpenOverview(f);
    QVERIFY(o);
    OverviewWidget* w = o->picOverview;
    QTest::mousePress(w, Qt::LeftButton, {}, PointAt(w, 20000));
    QTest::mouseMove(w, PointAt(w, 25000));
    QTest::mouseRelease(w, Qt::LeftButton, {}, PointAt(w, 25000));
    QVERIFY2(qAbs(kvtest::Child<QSlider>(*f.w, "Slider1")->value() - 25000) <= w->view().msPerColumn, qPrintable(QString::number(kvtest::Child<QSlider>(*f.w, "Slider1")->value())));
    QCOMPARE(int64_t(kvtest::Child<kv::SoundControl>(*f.w, "MMControl1")->position()), int64_t(kvtest::Child<QSlider>(*f.w, "Slider1")->value()));
    QVERIFY2(FeedsFrom(f, kvtest::Child<QSlider>(*f.w, "Slider1")->value()), qPrintable(QString::number(f.w->State().Play_Record)));
}

void OverviewWindowTest::followsTheSessionAndTheState()
{
    WindowFixture f;
    QVERIFY(WritePair(f));
    OverviewWindow* o = OpenOverview(f);
    QVERIFY(o);
    QVERIFY(o->picOverview->series().empty());
    QVERIFY2(o->lblOverviewNote->text().startsWith(QStringLiteral("No session")), qPrintable(o->lblOverviewNote->text()));
    QVERIFY(!o->cmdSavePicture->isEnabled());
    QVERIFY(o->lblSummary->text().isEmpty());

    f.dialogs.fileAnswers.push_back(f.path("pair.wav"));
    f.w->cmdLoadKVFile_Click();
    o->Refresh();
    QCOMPARE(o->picOverview->series().size(), kSessionMs / 20);
    QVERIFY(o->cmdSavePicture->isEnabled());
    // The session's figures under the picture: 1500 readings rising from 30000 to 30300,
    // the fresh start's hold. The program starts with BD counting off: no count.
    const QString summary = o->lblSummary->text();
    for (const char* part : {"30.0 s", "1500 readings", "dial 3.42 to 3.45", "BD COUNT off",
                             "1 body-motion hold", "0 link losses", "0 markers"})
        QVERIFY2(summary.contains(QLatin1String(part)), qPrintable(summary));
    QVERIFY2(o->picOverview->title().endsWith(QStringLiteral("BD COUNT off")), qPrintable(o->picOverview->title()));
    // Counting on (Meter > BD Counting) but B-M Detect not ticked: still no count.
    kvtest::Child<QAction>(*f.w, "mnuMeterBdCounting")->trigger();
    QVERIFY(kvtest::WindowPeer::state(*f.w).Bd_Counting);
    QVERIFY(!kvtest::WindowPeer::state(*f.w).Bm_Enabled);
    o->Refresh();
    QVERIFY2(o->lblSummary->text().contains(QStringLiteral("BD COUNT off")), qPrintable(o->lblSummary->text()));
    // Both, as the loop's start sets them: the count playback makes, in the line and the title.
    kvtest::WindowPeer::state(*f.w).Bm_Enabled = true;
    o->Refresh();
    QVERIFY2(o->lblSummary->text().contains(QStringLiteral("BD COUNT 0.0 (0 falls)")), qPrintable(o->lblSummary->text()));
    QVERIFY2(o->picOverview->title().endsWith(QStringLiteral("BD falls on playback 0.0")), qPrintable(o->picOverview->title()));

    // The mode the main window shows, and a body-motion hold.
    f.w->Set_Mode_Label(QStringLiteral("playback"), 0, true);
    kvtest::WindowPeer::state(*f.w).Bm_Active = true;
    o->Refresh();
    const QImage shown = o->picOverview->grab().toImage();
    const QImage img = o->picOverview->picture(1.0);
    QVERIFY(o->picOverview->grab().toImage() == shown);
    f.w->Set_Mode_Label(QString(), 0, false);
    kvtest::WindowPeer::state(*f.w).Bm_Active = false;
    o->Refresh();
    QVERIFY2(!(o->picOverview->grab().toImage() == shown), "the state line changed with the main window's");
    // The saved picture is of the session, not of the window's moment.
    QVERIFY2(o->picOverview->picture(1.0) == img, "the picture does not change with the main window's state");

    // A recording in progress hides the session until it stops.
    const RecordPhase phaseBefore = f.w->State().Phase;
    kvtest::WindowPeer::state(*f.w).Phase = RecordPhase::Recording;
    o->Refresh();
    QVERIFY(o->picOverview->series().empty());
    QVERIFY2(o->lblOverviewNote->text().startsWith(QStringLiteral("Recording")), qPrintable(o->lblOverviewNote->text()));
    kvtest::WindowPeer::state(*f.w).Phase = phaseBefore;
    o->Refresh();
    QCOMPARE(o->picOverview->series().size(), kSessionMs / 20);
}

void OverviewWindowTest::wheelZoomsAroundThePointer()
{
    WindowFixture f;
    QVERIFY(WritePair(f));
    f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
    f.w->cmdLoadKVFile_Click();
    OverviewWindow* o = OpenOverview(f);
    QVERIFY(o);
    OverviewWidget* w = o->picOverview;
    const QPoint at = PointAt(w, 12000);
    const int64_t before = w->timeAt(at);
    const double wholeMpc = w->view().msPerColumn;
    for (int i = 0; i < 5; ++i) {
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &wheel);
    }
    QCOMPARE(w->zoomStep(), 5);
    QVERIFY(qAbs(w->view().msPerColumn - wholeMpc * std::pow(0.8, 5)) < 1e-9);
    QVERIFY2(qAbs(w->timeAt(at) - before) <= w->view().msPerColumn, qPrintable(QStringLiteral("%1 %2 %3").arg(before).arg(w->timeAt(at)).arg(w->view().msPerColumn)));
    // The scroll bar now scrolls over the whole session.
    QCOMPARE(o->hscOverview->maximum(), w->scrollRange());
    QVERIFY(o->hscOverview->maximum() > 0);
    o->hscOverview->setValue(o->hscOverview->maximum());
    QCOMPARE(w->view().firstColumn, w->scrollRange());
    QVERIFY(OverviewTimeAt(w->series(), w->view(), w->plotRect().width()) >= kSessionMs - 1);
    o->cmdWholeSession->click();
    QCOMPARE(w->zoomStep(), 0);
    QCOMPARE(w->view().firstColumn, 0);
}

void OverviewWindowTest::savePictureAtScreenRatio()
{
    WindowFixture f;
    QVERIFY(WritePair(f));
    f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
    f.w->cmdLoadKVFile_Click();
    OverviewWindow* o = OpenOverview(f);
    QVERIFY(o);
    f.dialogs.fileAnswers.push_back(f.path("picture"));
    o->cmdSavePicture->click();
    QImage img;
    QVERIFY(img.load(f.path("picture.png")));
    const qreal ratio = o->devicePixelRatioF();
    QCOMPARE(img.size(), o->picOverview->size() * ratio);
    int trace = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            trace += img.pixelColor(x, y) == OverviewStyle::Trace();
    QVERIFY2(trace > o->picOverview->plotRect().width() * ratio / 2, qPrintable(QString::number(trace)));
}

// The real window on this run's screen (its size and scale are the test's settings):
// the overview's frame lies inside the screen's available area, beside the main window
// where there is room; it opens again where it was closed, brought back onto the
// screen if that place is off it now.
void OverviewWindowTest::opensInsideTheScreenAndRemembersItsPlace()
{
    QTemporaryDir prefsDir;
    const QString prefs = prefsDir.filePath(QStringLiteral("window.ini"));
    const QSize moved(420, 260);
    QRect available;
    {
        WindowFixture f;
        kvtest::WindowPeer::sv(*f.w).windowPrefs = prefs;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        OverviewWindow* o = OpenOverview(f);
        QVERIFY(o);
        available = o->screen()->availableGeometry();
        qInfo("screen %dx%d at %.0f%%: main %d,%d %dx%d, overview %d,%d %dx%d", available.width(), available.height(),
              o->devicePixelRatioF() * 100, f.w->frameGeometry().x(), f.w->frameGeometry().y(),
              f.w->frameGeometry().width(), f.w->frameGeometry().height(), o->frameGeometry().x(),
              o->frameGeometry().y(), o->frameGeometry().width(), o->frameGeometry().height());
        QVERIFY2(available.contains(o->frameGeometry()), "the overview opens inside the available area");
        const QRect beside = f.w->frameGeometry().adjusted(0, 0, kWindowGap, kWindowGap);
        const bool room = available.right() - f.w->frameGeometry().right() - kWindowGap >= o->frameGeometry().width()
            && o->size() == OverviewWindow::kWantedSize;
        if (room)
            QVERIFY2(!o->frameGeometry().intersects(beside), "beside the main window, where there is room");
        // The user moves and sizes it, and closes it.
        o->move(available.topLeft() + QPoint(30, 40));
        o->resize(moved);
        o->close();
    }
    {
        WindowFixture f;
        kvtest::WindowPeer::sv(*f.w).windowPrefs = prefs;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        OverviewWindow* o = OpenOverview(f);
        QVERIFY(o);
        QCOMPARE(o->frameGeometry().topLeft(), available.topLeft() + QPoint(30, 40));
        QCOMPARE(o->size(), moved);
        o->close();
    }
    {
        // A place remembered on a larger screen, or on one that is gone.
        QSettings(prefs, QSettings::IniFormat).setValue(OverviewWindow::kPlaceKey, QRect(5000, 3000, 4000, 2000));
        WindowFixture f;
        kvtest::WindowPeer::sv(*f.w).windowPrefs = prefs;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        OverviewWindow* o = OpenOverview(f);
        QVERIFY(o);
        QVERIFY2(available.contains(o->frameGeometry()), "brought back inside the available area");
    }
}

namespace {

// The pair loaded and its overview open, on the real main window.
struct Loaded {
    WindowFixture f;
    OverviewWindow* o = nullptr;
    OverviewWidget* w = nullptr;
    bool open()
    {
        if (!WritePair(f))
            return false;
        f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
        f.w->cmdLoadKVFile_Click();
        o = OpenOverview(f);
        w = o ? o->picOverview : nullptr;
        return w && w->series().size() == kSessionMs / 20;
    }
    // Columns of the plot (picture pixels at ratio 1) in `colour` in rows top..bottom.
    static std::set<int> ColumnsIn(const QImage& img, const QColor& colour, int top, int bottom)
    {
        std::set<int> xs;
        for (int y = std::max(0, top); y <= std::min(img.height() - 1, bottom); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == colour)
                    xs.insert(x);
        return xs;
    }
};

}  // namespace

// Shift+drag selects a span without moving the sound; the panel's figures are the
// command line's for the same span; Copy puts them on the clipboard as tab-separated
// text; Shift+click on two markers' lines selects the span between them; Mark Span asks
// for a marker at its start with the figures in the note.
void OverviewWindowTest::spanPanelAndCommandLine()
{
    Loaded l;
    QVERIFY(l.open());
    const std::vector<SessionMarker> marks{{5000, QStringLiteral("a")}, {15000, QStringLiteral("b")},
                                           {25000, QString()}};
    l.o->setMarkers(marks);
    auto* sound = kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1");
    const int64_t before = sound->position();
    QVERIFY(!l.o->fraSpan->isVisible());

    QTest::mousePress(l.w, Qt::LeftButton, Qt::ShiftModifier, PointAt(l.w, 7000));
    QTest::mouseMove(l.w, PointAt(l.w, 9000));
    QTest::mouseRelease(l.w, Qt::LeftButton, Qt::ShiftModifier, PointAt(l.w, 12000));
    QCOMPARE(int64_t(sound->position()), before);  // a span, not a seek
    QVERIFY(l.o->fraSpan->isVisible());
    const SpanFigures f = l.o->spanFigures();
    QVERIFY2(qAbs(f.fromMs - 7000) <= l.w->view().msPerColumn && qAbs(f.toMs - 12000) <= l.w->view().msPerColumn,
             qPrintable(QStringLiteral("%1 .. %2").arg(f.fromMs).arg(f.toMs)));
    QCOMPARE(l.w->spanFromMs(), f.fromMs);
    QCOMPARE(l.w->spanToMs(), f.toMs);
    // A record every 20 ms from 20 ms on: the readings stamped in [from, to).
    QCOMPARE(f.readings, (f.toMs - 1) / 20 - (f.fromMs - 1) / 20);
    QVERIFY(l.o->lblSpan->text().contains(QString::fromLatin1(SpanItems(f)[2].value)));

    // The command line for the same span prints the same figures.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("KV_BIN_DIR") + QStringLiteral("/Kelvane3"),
            {QStringLiteral("--summary"), l.f.path("pair.kvd"), QStringLiteral("--from"),
             QString::number(f.fromMs / 1000.0, 'f', 3), QStringLiteral("--to"), QString::number(f.toMs / 1000.0, 'f', 3)});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), SpanJson(QStringLiteral("pair.kvd"), f) + '\n');

    l.o->cmdCopySpan->click();
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, SpanTabText(f));
    QCOMPARE(copied.split(QLatin1Char('\n')).at(0).split(QLatin1Char('\t')).size(), int(SpanItems(f).size()));

    // Shift+click on marker 1's line, then on marker 2's: the span between them.
    QTest::mouseClick(l.w, Qt::LeftButton, Qt::ShiftModifier, PointAt(l.w, 5000));
    QCOMPARE(l.w->spanMarker(), 0);
    QTest::mouseClick(l.w, Qt::LeftButton, Qt::ShiftModifier, PointAt(l.w, 15000));
    QCOMPARE(l.o->spanFigures().fromMs, 5000);
    QCOMPARE(l.o->spanFigures().toMs, 15000);
    QCOMPARE(l.o->spanFigures().markers, 1);
    QCOMPARE(l.o->spanFigures().readings, 500);
    QCOMPARE(int64_t(sound->position()), before);

    QSignalSpy marked(l.o, &OverviewWindow::spanMarkRequested);
    l.o->cmdMarkSpan->click();
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked[0][0].value<int64_t>(), 5000);
    QCOMPARE(marked[0][1].value<int64_t>(), 15000);
    QVERIFY2(marked[0][2].toString().contains(QStringLiteral("duration_s 10.000")), qPrintable(marked[0][2].toString()));
    // The program's markers took it, lasting the span; the panel counts it.
    const auto lasting = std::find_if(l.o->markers().begin(), l.o->markers().end(),
                                      [](const SessionMarker& m) { return m.durationMs > 0; });
    QVERIFY(lasting != l.o->markers().end());
    QCOMPARE(lasting->timeMs, 5000);
    QCOMPARE(lasting->durationMs, 10000);
    QCOMPARE(lasting->note, marked[0][2].toString());
    QCOMPARE(l.o->spanFigures().markers, MarkersInSpan(l.o->markers(), 5000, 15000));

    l.o->cmdCloseSpan->click();
    QVERIFY(!l.o->fraSpan->isVisible());
    QCOMPARE(l.w->spanFromMs(), -1);
}

// Markers show as numbered lines in the window and in the saved picture; hovering one
// shows its note; a right click asks for one at the pointer, "Add Marker" at the play
// position, and a marker's line dragged asks for it to move (the sound stays put).
void OverviewWindowTest::markersShownAndAskedFor()
{
    Loaded l;
    QVERIFY(l.open());
    const std::vector<SessionMarker> marks{{5000, QStringLiteral("start of the test")},
                                           {15000, QStringLiteral("note with \u00e9 and \u00fc")},
                                           {25000, QString()}};
    l.o->setMarkers(marks);
    QVERIFY2(l.o->lblSummary->text().contains(QStringLiteral("3 markers")), qPrintable(l.o->lblSummary->text()));
    l.f.dialogs.fileAnswers.push_back(l.f.path("marked"));
    l.o->cmdSavePicture->click();
    QImage img;
    QVERIFY(img.load(l.f.path("marked.png")));
    img.setDevicePixelRatio(1);
    const qreal ratio = l.o->devicePixelRatioF();
    const QRect plot = l.w->plotRect();
    // Rows well inside the plot, below the numbers' boxes.
    const std::set<int> xs = Loaded::ColumnsIn(img, OverviewStyle::Marker(), int((plot.center().y() - 5) * ratio),
                                               int((plot.center().y() + 5) * ratio));
    for (const SessionMarker& m : marks) {
        const int x = int((plot.left() + std::floor(OverviewXOf(l.w->series(), l.w->view(), double(m.timeMs)))) * ratio);
        QVERIFY2(xs.count(x) || xs.count(x + 1), qPrintable(QStringLiteral("marker at %1 ms, x %2").arg(m.timeMs).arg(x)));
    }

    // The note on hover.
    const QPoint at2 = PointAt(l.w, 15000);
    QHelpEvent help(QEvent::ToolTip, at2, l.w->mapToGlobal(at2));
    QCoreApplication::sendEvent(l.w, &help);
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Marker 2")) && QToolTip::text().contains(marks[1].note),
             qPrintable(QToolTip::text()));

    QSignalSpy added(l.o, &OverviewWindow::markerAddRequested);
    QSignalSpy moved(l.o, &OverviewWindow::markerMoveRequested);
    // A right click: a marker at the pointer, and the position stays.
    const int64_t before = kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->position();
    QTest::mouseClick(l.w, Qt::RightButton, {}, PointAt(l.w, 20000));
    QCOMPARE(added.size(), 1);
    QVERIFY(qAbs(added[0][0].value<int64_t>() - 20000) <= l.w->view().msPerColumn);
    QCOMPARE(int64_t(kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->position()), int64_t(before));
    // "Add Marker": at the play position.
    QTest::mouseClick(l.w, Qt::LeftButton, {}, PointAt(l.w, 8000));
    l.o->cmdAddMarker->click();
    QCOMPARE(added.size(), 2);
    QCOMPARE(added[1][0].value<int64_t>(), int64_t(kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->position()));
    // The window's own marker list took the two added markers and showed its list; the
    // test's markers are shown again for the drag.
    l.o->setMarkers(marks);
    // Marker 3's line dragged 40 columns to the left.
    const int64_t posBefore = kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->position();
    const QPoint from = PointAt(l.w, 25000);
    QTest::mousePress(l.w, Qt::LeftButton, {}, from);
    QTest::mouseMove(l.w, from - QPoint(20, 0));
    QTest::mouseMove(l.w, from - QPoint(40, 0));
    QTest::mouseRelease(l.w, Qt::LeftButton, {}, from - QPoint(40, 0));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0][0].toInt(), 2);
    const double expected = 25000 - 40 * l.w->view().msPerColumn;
    QVERIFY2(qAbs(moved[0][1].value<int64_t>() - expected) <= 2 * l.w->view().msPerColumn,
             qPrintable(QString::number(moved[0][1].value<int64_t>())));
    QCOMPARE(int64_t(kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->position()), posBefore);
}

// The time, the clock time (when the recording's start is known) and the dial value
// under the pointer, as it moves; gone when it leaves.
void OverviewWindowTest::pointerReadout()
{
    Loaded l;
    QVERIFY(l.open());
    SessionDetails d;
    d.start = QDateTime(QDate(2026, 3, 4), QTime(14, 0, 0));
    l.o->setDetails(d);
    QTest::mouseMove(l.w, PointAt(l.w, 12000));
    const int64_t t = l.w->pointerMs();
    QVERIFY(qAbs(t - 12000) <= l.w->view().msPerColumn);
    const QString text = l.o->lblPointer->text();
    // The nearest reading: stamped on the 20 ms grid, 30000 + stamp / 100.
    const int64_t stamp = (t + 10) / 20 * 20;
    const QString dial = QString::number(DialValue(int32_t(30000 + stamp / 100)), 'f', 2);
    QVERIFY2(text.contains(OverviewTimeText(t, true)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("14:00:1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("dial ") + dial), qPrintable(text));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(l.w, &leave);
    QCOMPARE(l.w->pointerMs(), int64_t(-1));
    QVERIFY(l.o->lblPointer->text().isEmpty());
}

void OverviewWindowTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << "position 0";
    QTest::newRow("End") << int(Qt::Key_End) << 0 << "position end";
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << "position +step";
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << "position -step";
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << "position +page";
    QTest::newRow("plus") << int(Qt::Key_Plus) << 0 << "zoom in";
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "zoom out";
    QTest::newRow("0") << int(Qt::Key_0) << 0 << "whole session";
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << "play and stop";
    QTest::newRow("M") << int(Qt::Key_M) << 0 << "marker";
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "close";
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << "close";
}

void OverviewWindowTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    Loaded l;
    QVERIFY(l.open());
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1");
    // A stopped pair at 10 s, zoomed in two steps.
    QTest::mouseClick(l.w, Qt::LeftButton, {}, PointAt(l.w, 10000));
    l.w->zoomAt(2, l.w->plotRect().width() / 2.0);
    const int64_t at = mm->position();
    const int64_t step = l.o->stepMs();
    QSignalSpy added(l.o, &OverviewWindow::markerAddRequested);
    QTest::keyClick(l.w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (effect == QLatin1String("position 0"))
        QCOMPARE(int64_t(mm->position()), int64_t(0));
    else if (effect == QLatin1String("position end"))
        QCOMPARE(int64_t(mm->position()), int64_t(kSessionMs));
    else if (effect == QLatin1String("position +step"))
        QCOMPARE(int64_t(mm->position()), at + step);
    else if (effect == QLatin1String("position -step"))
        QCOMPARE(int64_t(mm->position()), at - step);
    else if (effect == QLatin1String("position +page"))
        QCOMPARE(int64_t(mm->position()), std::min<int64_t>(kSessionMs, at + 20 * step));
    else if (effect == QLatin1String("zoom in"))
        QCOMPARE(l.w->zoomStep(), 3);
    else if (effect == QLatin1String("zoom out"))
        QCOMPARE(l.w->zoomStep(), 1);
    else if (effect == QLatin1String("whole session"))
        QCOMPARE(l.w->zoomStep(), 0);
    else if (effect == QLatin1String("marker")) {
        QCOMPARE(added.size(), 1);
        QCOMPARE(added[0][0].value<int64_t>(), at);
    } else if (effect == QLatin1String("close")) {
        QVERIFY(!l.o->isVisible());
    } else if (effect == QLatin1String("play and stop")) {
        // Through the main window's Play: its buttons and state agree.
        QCOMPARE(mm->mode(), int(SoundControl::ModePlaying));
        QVERIFY(mm->stopEnabled() && !mm->playEnabled() && l.f.w->State().Playback_Mode());
        QVERIFY2(mm->position() >= at && mm->position() < at + 500, qPrintable(QString::number(mm->position())));
        QTest::keyClick(l.w, Qt::Key_Space);
        QCOMPARE(mm->mode(), int(SoundControl::ModeStopped));
        QVERIFY(!mm->stopEnabled() && mm->playEnabled() && !l.f.w->State().Playback_Mode());
    }
    // The main window's own keys are untouched: its base line did not move.
    if (effect != QLatin1String("play and stop"))
        QCOMPARE(mm->mode(), int(SoundControl::ModeStopped));
}

// Zoomed in on a pair that plays, the view turns its page with the position; scrolled
// away by the user it stays where the user put it; "Whole Session" follows again.
void OverviewWindowTest::viewFollowsThePlayPosition()
{
    Loaded l;
    QVERIFY(l.open());
    l.w->zoomAt(12, 0);  // about 2 s in view
    QVERIFY(l.w->view().msPerColumn * l.w->plotRect().width() < 3000);
    QTest::mouseClick(l.w, Qt::LeftButton, {}, PointAt(l.w, 1000));
    kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->pressPlay();
    QVERIFY(l.o->following());
    QVERIFY(QTest::qWaitFor([&] { return kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->position() > 4000; }, 6000));
    l.o->Refresh();
    QVERIFY2(l.w->inView(l.w->cursorMs()), qPrintable(QString::number(l.w->cursorMs())));
    // The user scrolls back to the start: the view stays there while the sound goes on.
    l.o->hscOverview->triggerAction(QAbstractSlider::SliderToMinimum);
    QVERIFY(!l.o->following());
    const int first = l.w->view().firstColumn;
    QTest::qWait(300);
    l.o->Refresh();
    QCOMPARE(l.w->view().firstColumn, first);
    QVERIFY(!l.w->inView(l.w->cursorMs()));
    // "Whole Session", then zoomed in again: following once more.
    l.o->cmdWholeSession->click();
    QVERIFY(l.o->following());
    l.w->zoomAt(12, 0);
    QTest::qWait(150);
    l.o->Refresh();
    QVERIFY2(l.w->inView(l.w->cursorMs()), qPrintable(QString::number(l.w->cursorMs())));
    kvtest::Child<kv::SoundControl>(*l.f.w, "MMControl1")->pressStop();
}

// Record 1 of a data file is empty (twelve zero bytes): it is not a reading, so no
// link loss is counted or marked at 00:00.
void OverviewWindowTest::noLinkLossForTheEmptyFirstRecord()
{
    Loaded l;
    QVERIFY(l.open());
    QVERIFY2(l.o->lblSummary->text().contains(QStringLiteral("0 link losses")), qPrintable(l.o->lblSummary->text()));
    for (uint8_t flag : l.w->series().flags)
        QVERIFY(!(flag & LinkLoss));
    l.f.dialogs.fileAnswers.push_back(l.f.path("lane"));
    l.o->cmdSavePicture->click();
    QImage img;
    QVERIFY(img.load(l.f.path("lane.png")));
    const qreal ratio = l.o->devicePixelRatioF();
    const QRect plot = l.w->plotRect();
    QVERIFY(Loaded::ColumnsIn(img, OverviewStyle::LinkMark(), int((plot.top() - OverviewStyle::kLane) * ratio),
                              int((plot.top() - 1) * ratio))
                .empty());
}

// A take recorded, then saved under a name: the overview's title, its picture's title
// and the picture's file name use that name; the slider ranges over the take and moves
// while it plays, as for a loaded pair.
void OverviewWindowTest::takeNamedAfterSaveAsAndSliderFollows()
{
    WindowFixture f;
    WavFormat fmt;
    QString err;
    QVERIFY(writeWavFile(f.path("22KHz_sample.wav"), fmt, QByteArray(int(fmt.bytesForMs(500)), '\0'), err));
    QVERIFY(kvtest::Load(*f.w));
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*f.w, "MMControl1");
    QVERIFY(mm->recordEnabled());
    mm->pressRecord();
    QVERIFY(f.w->State().Recording());
    QTest::qWait(2500);
    mm->pressStop();
    QVERIFY(!f.w->State().Recording());
    const int length = mm->length();
    QVERIFY2(length >= 2000, qPrintable(QString::number(length)));
    QCOMPARE(kvtest::Child<QSlider>(*f.w, "Slider1")->maximum(), length);

    OverviewWindow* o = OpenOverview(f);
    QVERIFY(o);
    QCOMPARE(o->sessionName(), QStringLiteral("buffer"));
    f.dialogs.fileAnswers.push_back(f.path("evening"));
    f.w->cmdSaveAs_Click();
    QCOMPARE(kvtest::Child<QLabel>(*f.w, "lblLoadedFile")->text(), QStringLiteral("evening"));
    o->Refresh();
    QCOMPARE(o->sessionName(), QStringLiteral("evening"));
    QVERIFY2(o->windowTitle().contains(QStringLiteral("evening")), qPrintable(o->windowTitle()));
    QVERIFY2(o->picOverview->title().startsWith(QStringLiteral("evening")), qPrintable(o->picOverview->title()));
    f.dialogs.fileAnswers.push_back(f.path("picture"));
    o->cmdSavePicture->click();
    QCOMPARE(f.dialogs.files.back().startName, QStringLiteral("evening.png"));

    // The take plays: the slider ranges over it and follows.
    mm->pressPlay();
    QCOMPARE(mm->mode(), int(SoundControl::ModePlaying));
    QVERIFY(QTest::qWaitFor([&] { return kvtest::Child<QSlider>(*f.w, "Slider1")->value() >= 500; }, 3000));
    QCOMPARE(kvtest::Child<QSlider>(*f.w, "Slider1")->maximum(), length);
    QVERIFY2(qAbs(kvtest::Child<QSlider>(*f.w, "Slider1")->value() - mm->position()) <= 250, qPrintable(QString::number(kvtest::Child<QSlider>(*f.w, "Slider1")->value())));
    // The slider moved by the user plays from there.
    kvtest::Child<QSlider>(*f.w, "Slider1")->setSliderPosition(1500);
    kvtest::Child<QSlider>(*f.w, "Slider1")->triggerAction(QAbstractSlider::SliderNoAction);
    emit kvtest::Child<QSlider>(*f.w, "Slider1")->actionTriggered(QAbstractSlider::SliderPageStepAdd);
    QVERIFY2(mm->position() >= 1500 && mm->position() < 1800, qPrintable(QString::number(mm->position())));
    mm->pressStop();
}

void OverviewWindowTest::exportSessionWritesCsv()
{
    WindowFixture f;
    QVERIFY(WritePair(f));
    kvtest::Child<QAction>(*f.w, "mnuExportSession")->trigger();
    QCOMPARE(f.dialogs.messages.size(), size_t(1));
    QVERIFY(f.dialogs.messages[0].text.startsWith(QStringLiteral("There is no session to export")));

    f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
    f.w->cmdLoadKVFile_Click();
    f.dialogs.fileAnswers.push_back(f.path("out.csv"));
    kvtest::Child<QAction>(*f.w, "mnuExportSession")->trigger();
    QCOMPARE(f.dialogs.files.back().startName, QStringLiteral("pair.csv"));
    QCOMPARE(f.dialogs.messages.size(), size_t(1));
    const QList<QByteArray> lines = readAll(f.path("out.csv")).split('\n');
    QCOMPARE(lines.size(), kSessionMs / 20 + 2);  // header, records, and the empty rest
    QCOMPARE(lines[1], QByteArray("1,0.020,00:00.020,30000,3.42,1,0,0.000,0.0,\r"));
    QVERIFY(readAll(f.path("out-details.csv")).contains("\r\nreadings,1500\r\n"));
    // The status line says where it went.
    QVERIFY2(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().contains(f.path("out.csv")), qPrintable(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText()));
    QVERIFY2(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().contains(QStringLiteral("out-details.csv")),
             qPrintable(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText()));
}

// The file dialog's filter decides the form of a name typed without an extension; a
// name's own extension decides over the filter.
void OverviewWindowTest::exportSessionAsChosen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start");  // the first bytes written
    QTest::newRow("csv filter") << "a" << 0 << "a.csv" << QByteArray("record,time_s,");
    QTest::newRow("semicolon filter") << "b" << 1 << "b.csv" << QByteArray("record;time_s;");
    QTest::newRow("edf filter") << "c" << 2 << "c.edf" << QByteArray("0       X X X X");
    QTest::newRow("edf named, csv filter") << "d.edf" << 0 << "d.edf" << QByteArray("0       X X X X");
    QTest::newRow("csv named, edf filter") << "e.csv" << 2 << "e.csv" << QByteArray("record,time_s,");
}

void OverviewWindowTest::exportSessionAsChosen()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    WindowFixture f;
    QVERIFY(WritePair(f));
    f.dialogs.fileAnswers.push_back(f.path("pair.kvd"));
    f.w->cmdLoadKVFile_Click();
    f.dialogs.fileAnswers.push_back(f.path(qPrintable(typed)));
    f.dialogs.filterAnswers.push_back(filter);
    kvtest::Child<QAction>(*f.w, "mnuExportSession")->trigger();
    QVERIFY(f.dialogs.messages.empty());
    QVERIFY2(readAll(f.path(qPrintable(written))).startsWith(start), qPrintable(written));
    QVERIFY2(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText().startsWith(QStringLiteral("Exported to ") + f.path(qPrintable(written))),
             qPrintable(kvtest::Child<kv::StatusLine>(*f.w, "statusLine")->noteText()));
}

QTEST_MAIN(OverviewWindowTest)
#include "overview_window_test.moc"
#include "support/WindowParts.h"
