// The measurement stream on an in-memory port and a fake clock: decoding, scaling,
// link loss, body motion, needle lag, whole frames only; readings decoded and recorded
// when they arrive while Com_Input takes them later in order; the silence signals.

#include <QtTest>

#include "support/FakeClock.h"
#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "shell/PassReading.h"

using namespace kv;

namespace {
// A reader with its own state, port and clock, and a record of what it showed.
struct Rig {
    SessionState s;
    MemoryCommControl comm;
    FakeClock clock;
    bool opaque = false;
    int warningChanges = 0;
    QStringList modeLabels;
    QList<int> recorded;         // reading of each record write
    QList<double> recordedAt;    // its arrival time
    StreamReader reader;

    Rig()
        : reader(s, comm, clock,
                 StreamReader::View{[this](const QString& c, VbColor col, bool vis) {
                                        if (col == Palette::Red && vis)
                                            modeLabels << c;
                                    },
                                    [this](bool on) {
                                        opaque = on;
                                        ++warningChanges;
                                    },
                                    [this] { return opaque; }})
    {
        clock.processQtEvents = false;
        comm.existing = {1};
        comm.CommPort = 1;
        comm.InputLen = 1;
        comm.open();
        s.Model_Number = 3;
        s.Sensor_Remote = false;
        s.BodyMotion_Threshold = 50;
        s.DataLag_Threshold = 1;
        reader.writeRecord = [this](int32_t reading, double at) {
            recorded << reading;
            recordedAt << at;
        };
    }
    void history(int a, int b, int c) { reader.Reading_History = {0, a, b, c}; }
    // One pass of the main loop's input step: what the reader hands on becomes the pass's.
    void input() { kv::Take_Pass_Reading(s, reader.Com_Input()); }
};
}  // namespace

class StreamReaderTest : public QObject {
    Q_OBJECT
private slots:
    void oneFrame_data();
    void oneFrame();
    void threeWaitingFramesRaiseLag();
    void lagClearsAfterHold();
    void frameSplitAcrossCallsDecodesOnceWhole();
    void silentCallChangesNothing();
    void frameArrivingInPartsIsTakenWhole();
    void recordsEachDecodedFrame();
    void reopenedPortForgetsPartialFrame();
    void unreadableFrameAfterSpaceAtTheTopReading();
    void readingsRecordedWhenTheyArrive();
    void frameStampedAtItsCarriageReturn();
    void rawHoldKeepsArrivalsForItsOwner();
    void silenceSignals();
};

void StreamReaderTest::oneFrame_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QList<int>>("before");  // history oldest first
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("reading");
    QTest::addColumn<bool>("bm");
    QTest::addColumn<bool>("link");
    QTest::newRow("model 3 local") << QByteArray("8000\r") << 3 << false << QList<int>{32768, 32768, 32768} << 50
                                   << 32768 << false << false;
    QTest::newRow("model 3 remote") << QByteArray("8000\r") << 3 << true << QList<int>{30712, 30712, 30712} << 50
                                    << 30712 << false << false;
    QTest::newRow("model 2") << QByteArray("8000\r") << 2 << false << QList<int>{30712, 30712, 30712} << 50 << 30712
                             << false << false;
    QTest::newRow("zero repeats previous") << QByteArray("0\r") << 3 << false << QList<int>{1000, 1100, 1234} << 1000
                                           << 1234 << true << false;
    QTest::newRow("lower case dropped") << QByteArray("7fff\r") << 2 << false << QList<int>{7, 7, 7} << 50 << 7 << false
                                        << false;
    QTest::newRow("jerk above threshold") << QByteArray("C8\r") << 3 << false << QList<int>{100, 100, 100} << 50 << 200
                                          << true << false;
    QTest::newRow("jerk equal to threshold") << QByteArray("C8\r") << 3 << false << QList<int>{100, 100, 100} << 100
                                             << 200 << false << false;
    QTest::newRow("link loss with steady history") << QByteArray("0\r") << 3 << false << QList<int>{100, 100, 100} << 30
                                          << 100 << true << false;
    QTest::newRow("unreadable frame is base") << QByteArray("12G4\r") << 3 << false
                                              << QList<int>{1000, 1000, 1000} << 50 << 1000 << false << false;
    QTest::newRow("empty frame is base") << QByteArray("\n\r") << 3 << false << QList<int>{1000, 1000, 1000} << 50
                                         << 1000 << false << false;
    QTest::newRow("base scaled like a reading") << QByteArray("ZZ\r") << 2 << false << QList<int>{937, 937, 937} << 50
                                                << 937 << false << false;
    QTest::newRow("first readings jerk") << QByteArray("8000\r") << 3 << false << QList<int>{0, 0, 0} << 100 << 32768
                                         << true << false;
}

void StreamReaderTest::oneFrame()
{
    QFETCH(QByteArray, input);
    QFETCH(int, model);
    QFETCH(bool, remote);
    QFETCH(QList<int>, before);
    QFETCH(int, threshold);
    QFETCH(int, reading);
    QFETCH(bool, bm);
    Rig r;
    r.s.Model_Number = static_cast<int16_t>(model);
    r.s.Sensor_Remote = remote;
    r.s.BodyMotion_Threshold = static_cast<int16_t>(threshold);
    r.s.Base_Reading = 1000.5f;  // rounds to even: 1000
    r.history(before[0], before[1], before[2]);
    r.comm.received = input;
    r.input();
    QVERIFY(r.s.Data_Ready);
    QCOMPARE(r.s.Reading, reading);
    QCOMPARE(r.s.Bm_Detected, bm);
    QCOMPARE(r.reader.Reading_History[3], reading);
    QCOMPARE(r.reader.Reading_History[2], before[2]);
    const bool linkLost = input.startsWith("0\r");
    QCOMPARE(r.modeLabels, linkLost ? QStringList{"Link"} : QStringList{});
    QCOMPARE(r.reader.Passes, 1);
    QVERIFY(!r.opaque);
}

void StreamReaderTest::threeWaitingFramesRaiseLag()
{
    Rig r;
    r.s.DataLag_Threshold = 2;
    r.comm.received = "100\r200\r300\r";
    const double t0 = r.clock.monotonic();
    r.input();
    QCOMPARE(r.reader.Passes, 3);
    QCOMPARE(r.s.Reading, 0x300);
    QCOMPARE(r.reader.Reading_History, (std::array<int32_t, 4>{0, 0x100, 0x200, 0x300}));
    QVERIFY(r.opaque);
    QCOMPARE(r.clock.monotonic(), t0);  // nothing more waited: no wait at all

    // Two frames with the same threshold are no lag.
    Rig q;
    q.s.DataLag_Threshold = 2;
    q.comm.received = "100\r200\r";
    q.input();
    QCOMPARE(q.reader.Passes, 2);
    QVERIFY(!q.opaque);
}

void StreamReaderTest::lagClearsAfterHold()
{
    Rig r;
    r.comm.received = "100\r200\r";  // threshold 1: lag
    r.input();
    QVERIFY(r.opaque);
    // Within 0.1 s of the lag the warning stays, even on a call without lag.
    r.clock.advance(0.05);
    r.comm.received = "100\r";
    r.input();
    QVERIFY(r.opaque);
    r.clock.advance(0.06);
    r.comm.received = "100\r";
    r.input();
    QVERIFY(!r.opaque);
    QCOMPARE(r.warningChanges, 2);
}

void StreamReaderTest::frameSplitAcrossCallsDecodesOnceWhole()
{
    Rig r;
    r.history(32768, 32768, 32768);
    r.s.Reading = 32768;
    r.comm.received = "80";
    r.input();
    QVERIFY(!r.s.Data_Ready);
    QCOMPARE(r.reader.Frames_Decoded, 0u);
    QCOMPARE(r.s.Reading, 32768);
    QVERIFY(r.modeLabels.isEmpty());  // no false "Link" from the tail "00"

    r.s.Reading = 1;  // marker: the next call must set it
    r.comm.received += "00\r4";
    r.input();
    QVERIFY(r.s.Data_Ready);
    QCOMPARE(r.reader.Passes, 1);
    QCOMPARE(r.s.Reading, 32768);
    QCOMPARE(r.reader.Reading_History, (std::array<int32_t, 4>{0, 32768, 32768, 32768}));
    QVERIFY(!r.s.Bm_Detected);
    QVERIFY(r.modeLabels.isEmpty());

    r.comm.received += "000\r";
    r.input();
    QCOMPARE(r.s.Reading, 0x4000);
    QCOMPARE(r.reader.Frames_Decoded, 2u);
}

void StreamReaderTest::silentCallChangesNothing()
{
    Rig r;
    r.history(100, 200, 300);
    r.s.Reading = 300;
    r.s.Phase = RecordPhase::Recording;
    r.s.Record_Count = 5;
    r.reader.Lag_Warn_Time = -100;
    const double t0 = r.clock.monotonic();
    r.input();
    QVERIFY(!r.s.Data_Ready);
    QVERIFY(!r.s.Bm_Detected);
    QCOMPARE(r.s.Reading, 300);
    QCOMPARE(r.reader.Reading_History, (std::array<int32_t, 4>{0, 100, 200, 300}));
    QCOMPARE(r.s.Record_Count, 5);
    QVERIFY(r.recorded.isEmpty());
    QCOMPARE(r.reader.Lag_Warn_Time, -100.0);
    // It returned at once: the next pass runs when readings arrive.
    QCOMPARE(r.clock.monotonic(), t0);

    // Closed port: the same, with nothing waiting.
    r.comm.close();
    r.comm.received = "8000\r";
    r.input();
    QVERIFY(!r.s.Data_Ready);
    QCOMPARE(r.s.Reading, 300);
}

void StreamReaderTest::frameArrivingInPartsIsTakenWhole()
{
    Rig r;
    // "12" arrives for one pass, "34" and the carriage return for the next.
    r.comm.received += "12";
    r.input();
    QVERIFY(!r.s.Data_Ready);
    r.comm.received += "34\r";
    r.input();
    QVERIFY(r.s.Data_Ready);
    QCOMPARE(r.s.Reading, 0x1234);
}

void StreamReaderTest::recordsEachDecodedFrame()
{
    Rig r;
    r.s.Phase = RecordPhase::Recording;
    r.s.Record_Count = 1;
    r.history(5, 6, 7);
    // The time base is brought up to date before the readings are stamped.
    QStringList order;
    r.reader.refreshTimeBase = [&] { order << "time base"; };
    r.reader.writeRecord = [&](int32_t reading, double) {
        order << "write";
        r.recorded << reading;
    };
    r.comm.received = "10\r0\r20";
    r.input();
    QCOMPARE(r.recorded.size(), 2);
    QCOMPARE(r.recorded, (QList<int>{16, 16}));  // the zero is recorded as the previous reading
    QCOMPARE(order, (QStringList{"time base", "write", "write"}));
    // Without a recording hook the reader keeps its own time base at 0 and leaves the
    // recording's alone.
    Rig q;
    q.s.Audio_Pos = 77;
    q.reader.Last_Audio_Pos = 88;
    q.comm.received = "1\r";
    q.input();
    QCOMPARE(q.s.Audio_Pos, 77);
    QCOMPARE(q.reader.Last_Audio_Pos, 0);
}

void StreamReaderTest::reopenedPortForgetsPartialFrame()
{
    Rig r;
    r.comm.received = "80";
    r.input();
    r.reader.Discard_Partial_Frame();
    r.comm.received = "12\r";
    r.input();
    QCOMPARE(r.s.Reading, 0x12);
}

// Space at the largest reading sets the base line there; an unreadable frame then
// stands for the base and still gives a reading in range, not a wrapped negative one.
void StreamReaderTest::unreadableFrameAfterSpaceAtTheTopReading()
{
    Rig r;
    r.s.Base_Reading = BaseReadingOf(INT32_MAX);
    r.s.Phase = RecordPhase::Recording;
    r.comm.received = QByteArray("ZZ\r");
    r.input();
    QCOMPARE(r.s.Reading, 2147483520);
    QCOMPARE(r.recorded, QList<int>{2147483520});
}

// A modal dialog holds the main loop for half a second while the instrument streams:
// each reading is decoded and recorded as it arrives, stamped with its own arrival
// time; the loop then takes all of them in order, and the lag warning tells of it.
void StreamReaderTest::readingsRecordedWhenTheyArrive()
{
    Rig r;
    r.s.Phase = RecordPhase::Recording;
    r.s.Record_Count = 1;
    r.s.DataLag_Threshold = 2;
    const double t0 = r.clock.monotonic();
    QList<int> sent;
    for (int i = 0; i < 25; ++i) {
        sent << 0x100 + i;
        r.comm.arrive(QByteArray::number(0x100 + i, 16).toUpper() + "\r");
        r.clock.advance(0.02);
    }
    QCOMPARE(r.recorded, sent);
    QCOMPARE(r.recorded.size(), 25);
    for (int i = 0; i < 25; ++i)
        QCOMPARE(r.recordedAt[i], t0 + 0.02 * i);
    QCOMPARE(r.reader.receiver().queued(), size_t(25));
    QCOMPARE(r.reader.receiver().lastReadingAt(), t0 + 0.02 * 24);
    QCOMPARE(r.reader.Passes, 0);  // the loop has taken nothing yet
    QCOMPARE(r.s.Reading, 0);

    r.input();
    QCOMPARE(r.reader.Passes, 25);
    QCOMPARE(r.s.Reading, 0x118);
    QCOMPARE(r.reader.Reading_History, (std::array<int32_t, 4>{0, 0x116, 0x117, 0x118}));
    QVERIFY(r.opaque);
    QCOMPARE(r.recorded.size(), 25);  // taking records nothing more
    QCOMPARE(r.reader.receiver().queued(), size_t(0));
    QCOMPARE(r.reader.Frames_Decoded, 25u);
    QCOMPARE(r.reader.receiver().Frames_Decoded, 25u);

    // A link loss among the waiting readings repeats the one before it, queued or taken.
    r.comm.arrive("0\r");
    r.comm.arrive("200\r0\r");
    r.input();
    QCOMPARE(r.recorded.mid(25), (QList<int>{0x118, 0x200, 0x200}));
    QCOMPARE(r.modeLabels, QStringList({"Link", "Link"}));
    QVERIFY(r.s.Bm_Detected);
}

// A frame whose characters come in pieces is stamped when its carriage return comes.
void StreamReaderTest::frameStampedAtItsCarriageReturn()
{
    Rig r;
    r.s.Phase = RecordPhase::Recording;
    r.s.Record_Count = 1;
    r.comm.arrive("8");
    r.clock.advance(0.05);
    r.comm.arrive("00");
    r.clock.advance(0.05);
    QVERIFY(r.recorded.isEmpty());
    const double crAt = r.clock.monotonic();
    r.comm.arrive("0\r4");
    QCOMPARE(r.recorded, QList<int>{0x8000});
    QCOMPARE(r.recordedAt, QList<double>{crAt});
    r.input();
    QCOMPARE(r.s.Reading, 0x8000);
    QCOMPARE(r.reader.Passes, 1);
}

// Detection and firmware upload read the instrument's answers themselves: while they
// hold the port, arrivals are left to them; what still waits afterwards is decoded.
void StreamReaderTest::rawHoldKeepsArrivalsForItsOwner()
{
    Rig r;
    {
        CommControl::RawHold hold(r.comm);
        r.comm.arrive("V,KV3A12,1.2,3.04\r");
        QCOMPARE(r.reader.receiver().Frames_Decoded, 0u);
        QCOMPARE(r.comm.input(), QByteArray("V"));  // the holder reads it
        while (r.comm.inBufferCount() > 0)
            r.comm.input();
        r.comm.arrive("1234\r");
        QCOMPARE(r.reader.receiver().queued(), size_t(0));
    }
    QCOMPARE(r.reader.receiver().queued(), size_t(1));
    r.input();
    QCOMPARE(r.s.Reading, 0x1234);
}

void StreamReaderTest::silenceSignals()
{
    Rig r;
    LinkReceiver& rx = r.reader.receiver();
    QSignalSpy stopped(&rx, &LinkReceiver::readingsStopped);
    QSignalSpy resumed(&rx, &LinkReceiver::readingsResumed);
    QCOMPARE(rx.lastReadingAt(), LinkReceiver::kNever);
    r.comm.arrive("100\r");
    const double at = r.clock.monotonic();
    QCOMPARE(rx.lastReadingAt(), at);
    r.clock.advance(2.0);
    rx.Check_Silence();
    QCOMPARE(stopped.count(), 0);  // exactly the limit is not yet silence
    r.clock.advance(0.01);
    rx.Check_Silence();
    rx.Check_Silence();
    QCOMPARE(stopped.count(), 1);  // said once
    QVERIFY(stopped.at(0).at(0).toDouble() > 2.0);
    QVERIFY(rx.silent());
    r.comm.arrive("10");  // no whole frame yet: still silent
    QVERIFY(rx.silent());
    r.comm.arrive("0\r");
    QCOMPARE(resumed.count(), 1);
    QVERIFY(!rx.silent());
    QCOMPARE(rx.lastReadingAt(), r.clock.monotonic());

    // With no reading ever, the silence counts from when the watch (re)started.
    Rig q;
    q.clock.advance(1.5);
    q.reader.receiver().Restart_Silence_Watch();
    q.clock.advance(1.9);
    q.reader.receiver().Check_Silence();
    QVERIFY(!q.reader.receiver().silent());
    q.clock.advance(0.2);
    q.reader.receiver().Check_Silence();
    QVERIFY(q.reader.receiver().silent());
}

QTEST_GUILESS_MAIN(StreamReaderTest)
#include "stream_reader_test.moc"
