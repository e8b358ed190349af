// Reading processing: the body-motion hold driven by the real stream reader, the BD
// COUNT checkpoints and label, "Zero", "B-M Detect", the graph feed and the alert menus.

#include <QAction>
#include <QCheckBox>
#include <QtTest>

#include "MeterFixture.h"
#include "link/StreamReader.h"
#include "meter/AlertMenus.h"
#include "meter/ReadingProcessor.h"
#include "platform/ClickLabel.h"
#include "shell/PassReading.h"

using namespace kv;
using namespace kvtest;

namespace {
constexpr double kDeg = M_PI / 180.0;

// The meter panel fed by the stream reader from an in-memory port, as the main loop
// does: Com_Input, then Process_Reading when a reading is complete.
struct Meter : Panel {
    MemoryCommControl comm;
    ClickLabel lblBd;
    QLabel lblMode;
    QCheckBox chk;
    std::array<QAction*, 4> bmItems{};
    std::array<QAction*, 7> lagItems{};
    std::unique_ptr<StreamReader> reader;
    std::unique_ptr<ReadingProcessor> proc;
    int graphFeeds = 0;

    Meter()
    {
        comm.CommPort = 1;
        comm.open();
        state.Model_Number = 3;  // local sensor of a model 3: readings are not scaled
        state.Sensor_Remote = false;
        state.Bm_Enabled = true;  // as the main loop starts
        chk.setChecked(true);
        for (int i = 1; i <= 3; ++i) {
            bmItems[i] = new QAction(&chk);
            bmItems[i]->setCheckable(true);
        }
        for (int i = 1; i <= 6; ++i) {
            lagItems[i] = new QAction(&chk);
            lagItems[i]->setCheckable(true);
        }
        StreamReader::View view;
        view.setModeLabel = [this](const QString& text, VbColor, bool visible) {
            lblMode.setText(text);
            lblMode.setVisible(visible);
        };
        reader = std::make_unique<StreamReader>(state, comm, clock, view);
        proc = std::make_unique<ReadingProcessor>(state, clock, *dial,
                                                  ReadingWidgets{&lblBd, &lblMode, &chk, &panel});
        proc->updateGraph = [this] { ++graphFeeds; };
    }

    // A steady history at `r`, as after a while of a flat signal, and the needle drawn.
    void settle(int r)
    {
        reader->Reading_History = {0, r, r, r};
        state.Reading = r;
        proc->Process_Reading();
    }

    // The instrument sends one reading; the loop reads and processes it.
    void send(int r)
    {
        comm.received += QByteArray::number(r, 16).toUpper() + '\r';
        kv::Take_Pass_Reading(state, reader->Com_Input());
        QVERIFY(state.Data_Ready);
        proc->Process_Reading();
    }

    double needleAngle(VbColor colour) { return MeasuredDialAngle(panel.composed(), panel, 620, colour); }
};

// The reader's view of a reading without body motion: straight into Process_Reading.
struct Counter : Meter {
    void process(int r)
    {
        state.Reading = r;
        state.Bm_Detected = false;
        proc->Process_Reading();
    }
    // Starts counting at r and runs up to the next checkpoint.
    void startCounting(int r)
    {
        state.Reading = r;
        proc->lblBdDisplay_Click();
        for (int i = 0; i < 10; ++i)
            process(r);
    }
    // One checkpoint at r, then the nine readings before the next.
    void checkpoint(int r)
    {
        process(r);
        QCOMPARE(state.Bd_Pass_Count, int16_t(1));
        for (int i = 0; i < 9; ++i)
            process(r);
    }
};
}  // namespace

class ReadingProcessorTest : public QObject {
    Q_OBJECT
private slots:
    void jumpHoldsByThreshold_data()
    {
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<int>("jump");
        QTest::addColumn<bool>("held");
        QTest::newRow("31 at Fine holds") << 1 << 31 << true;
        QTest::newRow("31 at Medium does not") << 2 << 31 << false;
        QTest::newRow("20 at Fine does not") << 1 << 20 << false;
        QTest::newRow("101 at Coarse holds") << 3 << 101 << true;
    }
    void jumpHoldsByThreshold()
    {
        QFETCH(int, menuIndex);
        QFETCH(int, jump);
        QFETCH(bool, held);
        Meter m;
        QVERIFY(Select_Body_Motion(m.state, m.bmItems, menuIndex));
        m.settle(30000);
        m.send(30000 + jump);
        QCOMPARE(m.state.Bm_Active, held);
        QCOMPARE(m.state.Needle_Color, held ? m.state.Bm_Color : m.state.GainNeedle_Color);
    }

    void holdFreezesAndResumesFromItsAngle()
    {
        Meter m;
        Select_Body_Motion(m.state, m.bmItems, 2);
        m.settle(32768);
        QVERIFY(std::abs(m.needleAngle(m.state.GainNeedle_Color)) < 0.5 * kDeg);

        // A jerk: the needle is drawn once at this reading in the warning colour.
        m.send(34000);
        QVERIFY(m.state.Bm_Active);
        const double frozen = -(34000 - 32768) * 5 * 2 * M_PI / 65536;
        QVERIFY(std::abs(AngleDiff(m.needleAngle(m.state.Bm_Color), frozen)) < 0.5 * kDeg);
        QVERIFY(std::isnan(m.needleAngle(m.state.GainNeedle_Color)));
        const QString frozenText = m.lblOutput.text();
        QCOMPARE(frozenText, ReadoutText(34000));

        // The step's end is detected too; then the signal is steady.
        m.clock.advance(0.01);
        m.send(34000);
        m.clock.advance(0.01);
        m.send(34000);
        // Another jerk during the hold moves the hold's start on.
        m.clock.advance(0.28);
        m.send(36000);
        m.clock.advance(0.01);
        m.send(36000);
        const double lastDetection = m.clock.monotonic();
        m.clock.advance(0.01);
        m.send(36000);
        QCOMPARE(m.state.Bm_Start_Time, lastDetection);

        // Still held 0.45 s after the last detection: nothing moved.
        m.clock.advance(0.44);
        m.send(36000);
        QVERIFY(m.state.Bm_Active);
        QCOMPARE(m.lblOutput.text(), frozenText);
        QVERIFY(std::abs(AngleDiff(m.needleAngle(m.state.Bm_Color), frozen)) < 0.5 * kDeg);

        // Over 0.5 s: the hold ends and the needle resumes from its frozen angle.
        m.clock.advance(0.1);
        m.send(36000);
        QVERIFY(!m.state.Bm_Active);
        QCOMPARE(m.state.Needle_Color, m.state.GainNeedle_Color);
        QVERIFY(std::isnan(m.needleAngle(m.state.Bm_Color)));
        QVERIFY(std::abs(AngleDiff(m.needleAngle(m.state.GainNeedle_Color), frozen)) < 0.5 * kDeg);
        QCOMPARE(m.lblOutput.text(), ReadoutText(36000));
    }

    void linkLossHoldsAndEndsHidingLink()
    {
        Meter m;
        m.settle(30000);
        m.lblMode.setVisible(true);
        m.send(0);  // the sensor link is lost
        QCOMPARE(m.lblMode.text(), QStringLiteral("Link"));
        QVERIFY(m.state.Bm_Active);
        m.clock.advance(0.6);
        m.send(30000);
        QVERIFY(!m.state.Bm_Active);
        QVERIFY(m.lblMode.isHidden());
        QCOMPARE(m.lblMode.text(), QString());
    }

    // A hold's end removes what the hold's causes showed, not the caption of a recording or
    // a playback that runs on under it.
    void holdEndKeepsTheRecordingStateCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("stays");
        QTest::newRow("record") << "record" << true;
        QTest::newRow("playback") << "playback" << true;
        QTest::newRow("repeat") << "repeat" << true;
        QTest::newRow("demo mode") << "demo mode" << false;
    }

    void holdEndKeepsTheRecordingStateCaption()
    {
        QFETCH(QString, caption);
        QFETCH(bool, stays);
        Meter m;
        m.settle(30000);
        m.lblMode.setText(caption);
        m.lblMode.setVisible(true);
        m.send(34000);  // a jerk: a hold
        QVERIFY(m.state.Bm_Active);
        for (int i = 0; i < 3; ++i) {  // the step's end is detected too; then the signal is steady
            m.clock.advance(0.01);
            m.send(34000);
        }
        m.clock.advance(0.6);
        m.send(34000);
        QVERIFY(!m.state.Bm_Active);
        QCOMPARE(m.lblMode.text(), stays ? caption : QString());
        QCOMPARE(m.lblMode.isHidden(), !stays);
    }

    void detectionIgnoredWhenBmDetectCleared()
    {
        Meter m;
        Select_Body_Motion(m.state, m.bmItems, 1);
        m.chk.setChecked(false);
        m.proc->chkBmDetect_Click();
        QVERIFY(!m.state.Bm_Enabled);
        m.settle(30000);
        m.send(35000);
        QVERIFY(m.state.Bm_Detected);
        QVERIFY(!m.state.Bm_Active);
        QCOMPARE(m.lblOutput.text(), ReadoutText(35000));  // the needles follow
    }

    void bdFallsCountedAgainstTheReference()
    {
        Counter c;
        c.startCounting(40000);
        c.checkpoint(39000);  // 3.9 steps: rounds to 4, not counted
        QCOMPARE(c.state.Bd_Count, 0.0f);
        c.checkpoint(38000);  // 2000 below the unchanged reference: 8 steps
        QCOMPARE(c.state.Bd_Count, 8.0f);
        c.checkpoint(37000);  // 1000 below the new reference: not counted
        QCOMPARE(c.state.Bd_Count, 8.0f);
        QCOMPARE(c.lblBd.text(), QStringLiteral("0.2"));
    }

    void bdFallThreshold_data()
    {
        QTest::addColumn<int>("fall");
        QTest::addColumn<float>("count");
        QTest::newRow("1152 not counted") << 1152 << 0.0f;
        QTest::newRow("1153 counted as 5") << 1153 << 5.0f;
    }
    void bdFallThreshold()
    {
        QFETCH(int, fall);
        QFETCH(float, count);
        Counter c;
        c.startCounting(40000);
        c.checkpoint(40000 - fall);
        QCOMPARE(c.state.Bd_Count, count);
    }

    void bdRiseLiftsTheReference()
    {
        Counter c;
        c.startCounting(30000);
        c.checkpoint(32000);
        c.checkpoint(30000);  // 2000 below the lifted reference
        QCOMPARE(c.state.Bd_Count, 8.0f);
    }

    void bdNothingCountedWithBmDetectCleared()
    {
        Counter c;
        c.chk.setChecked(false);
        c.proc->chkBmDetect_Click();
        c.startCounting(40000);
        c.checkpoint(38000);
        QCOMPARE(c.state.Bd_Count, 0.0f);
        QCOMPARE(c.state.Bd_Last_Reading, 38000);  // the reference still resets
        // Ticked again: the next fall counts.
        c.chk.setChecked(true);
        c.proc->chkBmDetect_Click();
        c.checkpoint(36000);
        QCOMPARE(c.state.Bd_Count, 8.0f);
    }

    void bdNothingCountedWhenCountingOff()
    {
        Counter c;
        for (int i = 0; i < 10; ++i)
            c.process(40000);
        c.checkpoint(38000);
        QCOMPARE(c.state.Bd_Count, 0.0f);
    }

    void zeroResetsAtNextCheckpoint()
    {
        Counter c;
        c.startCounting(40000);
        c.checkpoint(38000);
        QCOMPARE(c.lblBd.text(), QStringLiteral("0.2"));
        c.proc->cmdResetCounter_Click();
        QCOMPARE(c.state.Bd_Count, 0.0f);
        QCOMPARE(c.lblBd.text(), QStringLiteral("0.2"));  // shown at the next checkpoint
        c.checkpoint(38000);
        QCOMPARE(c.lblBd.text(), QStringLiteral("0.0"));
        c.checkpoint(36000);  // counting goes on
        QCOMPARE(c.state.Bd_Count, 8.0f);
    }

    void bdLabelLooks()
    {
        Counter c;
        QCOMPARE(c.lblBd.frameShape(), QFrame::NoFrame);
        QVERIFY(!c.lblBd.autoFillBackground());
        c.state.Reading = 12345;
        c.proc->lblBdDisplay_Click();
        QVERIFY(c.state.Bd_Counting);
        QCOMPARE(c.state.Bd_Last_Reading, 12345);
        QCOMPARE(c.lblBd.frameShape(), QFrame::Panel);
        QCOMPARE(c.lblBd.frameShadow(), QFrame::Raised);
        QCOMPARE(c.lblBd.palette().color(QPalette::WindowText), ToQColor(c.state.Digital_Color));
        QVERIFY(c.lblBd.autoFillBackground());  // opaque: counting with B-M Detect ticked
        c.chk.setChecked(false);
        c.proc->chkBmDetect_Click();
        QVERIFY(!c.lblBd.autoFillBackground());
        c.chk.setChecked(true);
        c.proc->chkBmDetect_Click();
        QVERIFY(c.lblBd.autoFillBackground());
        c.state.Bd_Count = 40;
        c.proc->lblBdDisplay_Click();
        QVERIFY(!c.state.Bd_Counting);
        QCOMPARE(c.lblBd.frameShape(), QFrame::NoFrame);
        QVERIFY(!c.lblBd.autoFillBackground());
        QCOMPARE(c.lblBd.text(), QStringLiteral("1.0"));
        QCOMPARE(c.state.Bd_Count, 40.0f);  // the count survives
    }

    void graphGetsEverySecondReading()
    {
        Counter c;
        QList<int> fedAt;
        c.proc->updateGraph = [&] { fedAt << c.state.Reading; };
        for (int r = 1; r <= 6; ++r)
            c.process(30000 + r);
        QCOMPARE(fedAt, QList<int>({30002, 30004, 30006}));
    }

    void alertMenus()
    {
        Meter m;
        QVERIFY(Select_Body_Motion(m.state, m.bmItems, 3));
        QCOMPARE(m.state.BodyMotion_Threshold, int16_t(100));
        QCOMPARE(m.state.BodyMotion_Index, int16_t(3));
        QVERIFY(!m.bmItems[1]->isChecked() && !m.bmItems[2]->isChecked() && m.bmItems[3]->isChecked());
        QVERIFY(Select_Body_Motion(m.state, m.bmItems, 1));
        QCOMPARE(m.state.BodyMotion_Threshold, int16_t(30));
        QVERIFY(m.bmItems[1]->isChecked() && !m.bmItems[3]->isChecked());

        QVERIFY(Select_Data_Lag(m.state, m.lagItems, 6));
        QCOMPARE(m.state.DataLag_Threshold, int16_t(10));
        QCOMPARE(m.state.DataLag_Index, int16_t(6));
        QVERIFY(Select_Data_Lag(m.state, m.lagItems, 3));
        QCOMPARE(m.state.DataLag_Threshold, int16_t(3));
        QVERIFY(!m.lagItems[6]->isChecked() && m.lagItems[3]->isChecked());

        // An index outside the menu (a damaged settings file) changes nothing.
        QVERIFY(!Select_Body_Motion(m.state, m.bmItems, 7));
        QVERIFY(!Select_Data_Lag(m.state, m.lagItems, 0));
        QCOMPARE(m.state.BodyMotion_Index, int16_t(1));
        QCOMPARE(m.state.DataLag_Threshold, int16_t(3));
        QVERIFY(m.lagItems[3]->isChecked());
    }
};

QTEST_MAIN(ReadingProcessorTest)
#include "reading_processor_test.moc"
