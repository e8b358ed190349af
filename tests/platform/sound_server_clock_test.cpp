// Playback's position on the sound server's own clock. On a private PulseAudio server
// (tests/platform/with_pulse.sh): the position comes from the server while a sound
// plays, runs at the pace of the wall clock, never goes back and never jumps within a
// playback, and starts where Stop left it or where a seek put it. Without any server
// (PULSE_SERVER naming a socket that does not exist): the connection never comes up,
// nothing waits for it, and playback runs on the program's own clock.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "platform/HeardClock.h"
#include "platform/PulseOutput.h"
#include "platform/SoundControl.h"
#include "platform/sound_test_util.h"
#include "support/PulseServer.h"

using kv::SoundControl;

namespace {

struct Sample {
    qint64 wallMs;
    qint32 pos;
    bool server;
};

// The position every 3 ms for `ms` milliseconds of the event loop.
std::vector<Sample> Follow(SoundControl& c, int ms)
{
    std::vector<Sample> out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        out.push_back({t.elapsed(), c.position(), c.onServerClock()});
        QTest::qWait(3);
    }
    return out;
}

bool ServerReachable()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    return server.startsWith("unix:") && QFileInfo::exists(server.mid(5));
}

}  // namespace

class SoundServerClockTest : public QObject {
    Q_OBJECT
private slots:
    void positionFollowsTheServerThroughStopPlayAndSeek_data();
    void positionFollowsTheServerThroughStopPlayAndSeek();
    void fallsBackToTheProgramClockWithoutAServer();
    void serverEndsDuringPlayback();

private:
    // One playback from `from` ms: the first position is there (within start-up), the
    // rest never falls and never moves faster than the wall clock by more than a step,
    // and after the start-up the server's clock gives it, at the wall clock's pace.
    void checkPlayback(SoundControl& c, qint32 from, int ms);
};

void SoundServerClockTest::checkPlayback(SoundControl& c, qint32 from, int ms)
{
    const std::vector<Sample> s = Follow(c, ms);
    QVERIFY(s.size() > 20);
    QVERIFY2(s.front().pos >= from && s.front().pos <= from + 40,
             qPrintable(QString("started at %1 ms, not %2").arg(s.front().pos).arg(from)));
    int serverSamples = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const qint64 step = s[i].pos - s[i - 1].pos;
        const qint64 wall = s[i].wallMs - s[i - 1].wallMs;
        QVERIFY2(step >= 0, qPrintable(QString("went back by %1 ms at %2 ms").arg(-step).arg(s[i].pos)));
        QVERIFY2(step <= wall + 12, qPrintable(QString("jumped %1 ms in %2 ms at %3 ms").arg(step).arg(wall).arg(s[i].pos)));
        if (s[i].wallMs > 300)
            serverSamples += s[i].server ? 1 : 0;
    }
    const auto settled = std::find_if(s.begin(), s.end(), [](const Sample& x) { return x.wallMs > 300; });
    QVERIFY(settled != s.end());
    const size_t after = size_t(s.end() - settled);
    QVERIFY2(serverSamples * 10 >= int(after) * 9,
             qPrintable(QString("server clock in %1 of %2 samples").arg(serverSamples).arg(after)));
    const double pace = double(s.back().pos - settled->pos) / double(s.back().wallMs - settled->wallMs);
    QVERIFY2(pace > 0.9 && pace < 1.1, qPrintable(QString("pace %1").arg(pace)));
}

void SoundServerClockTest::positionFollowsTheServerThroughStopPlayAndSeek_data()
{
    QTest::addColumn<int>("seekTo");
    QTest::newRow("seek ahead") << 4000;
    QTest::newRow("seek back to the start") << 0;
    QTest::newRow("seek back a little") << 900;
}

void SoundServerClockTest::positionFollowsTheServerThroughStopPlayAndSeek()
{
    if (!ServerReachable())
        QSKIP("needs a sound server: run under tests/platform/with_pulse.sh");
    QFETCH(int, seekTo);
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    QVERIFY(kvtest::writeTone(path, 6000));
    SoundControl c(nullptr, true);
    c.setDeviceType("WaveAudio");
    c.setFileName(path);
    c.setCommand("Open");
    QCOMPARE(c.error(), int(SoundControl::NoError));

    c.setCommand("Play");
    QVERIFY2(c.onDevice(), "no sound output: run under tests/platform/with_pulse.sh");
    checkPlayback(c, 0, 1000);

    // Stop holds the position; Play goes on from it.
    c.setCommand("Stop");
    const qint32 stoppedAt = c.position();
    QTest::qWait(200);
    QCOMPARE(c.position(), stoppedAt);
    QVERIFY(!c.onServerClock());
    c.setCommand("Play");
    checkPlayback(c, stoppedAt, 700);

    // A seek while playing starts the position again where it was sought to.
    c.setCommand("Stop");
    c.setTo(seekTo);
    c.setCommand("Seek");
    QCOMPARE(c.position(), seekTo);
    c.setCommand("Play");
    checkPlayback(c, seekTo, 700);
    c.setCommand("Stop");
}

void SoundServerClockTest::fallsBackToTheProgramClockWithoutAServer()
{
    if (ServerReachable() || !qEnvironmentVariableIsSet("PULSE_SERVER"))
        QSKIP("needs PULSE_SERVER naming a socket where no server listens");
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    QVERIFY(kvtest::writeTone(path, 3000));
    kv::WavInfo info;
    QString err;
    QVERIFY(kv::readWavFile(path, info, err));
    {
        kv::PulseOutput out;
        QElapsedTimer t;
        t.start();
        QVERIFY(!out.start(path, info.dataOffset, info.dataOffset + info.dataSize, info.format, err));
        QVERIFY2(t.elapsed() < 50, "starting a sound waited for the server");
        QVERIFY(!err.isEmpty());
        QVERIFY(!out.onServerClock(kv::MonotonicNs()));
    }

    SoundControl c(nullptr, true);
    c.setDeviceType("WaveAudio");
    c.setFileName(path);
    c.setCommand("Open");
    QElapsedTimer wall;
    c.setCommand("Play");
    wall.start();
    QCOMPARE(c.mode(), int(SoundControl::ModePlaying));
    QVERIFY(!c.onDevice());
    const std::vector<Sample> s = Follow(c, 500);
    for (size_t i = 1; i < s.size(); ++i)
        QVERIFY(s[i].pos >= s[i - 1].pos && !s[i].server);
    const qint64 drift = c.position() - wall.elapsed();
    QVERIFY2(qAbs(drift) <= 20, qPrintable(QString("program clock off by %1 ms").arg(drift)));
}

// The server goes away while a sound plays: the sound carries on silently on the
// program's own clock from where it was heard, never falling back nor jumping ahead, at
// the wall clock's pace, and plays to its end.
void SoundServerClockTest::serverEndsDuringPlayback()
{
    if (!ServerReachable() || !kvtest::PulseServer::available())
        QSKIP("needs the sound server of tests/platform/with_pulse.sh");
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    QVERIFY(kvtest::writeTone(path, 3000));
    SoundControl c(nullptr, true);
    c.setFileName(path);
    c.setCommand("Open");
    c.setCommand("Play");
    QVERIFY(c.onDevice());
    QTest::qWait(600);
    QVERIFY(c.onServerClock());
    QVERIFY(kvtest::PulseServer::signal(SIGKILL));
    QTRY_VERIFY(kvtest::PulseServer::ended());
    const std::vector<Sample> s = Follow(c, 800);
    QVERIFY(s.size() > 20);
    for (size_t i = 1; i < s.size(); ++i) {
        const qint64 step = s[i].pos - s[i - 1].pos;
        const qint64 wall = s[i].wallMs - s[i - 1].wallMs;
        QVERIFY2(step >= 0 && step <= wall + 12,
                 qPrintable(QString("moved %1 ms in %2 ms at %3 ms").arg(step).arg(wall).arg(s[i].pos)));
    }
    QVERIFY(!c.onDevice());
    QVERIFY(!c.onServerClock());
    const double pace = double(s.back().pos - s[s.size() / 2].pos) / double(s.back().wallMs - s[s.size() / 2].wallMs);
    QVERIFY2(pace > 0.9 && pace < 1.1, qPrintable(QString("pace %1").arg(pace)));
    QTRY_COMPARE_WITH_TIMEOUT(c.mode(), int(SoundControl::ModeStopped), 3000);
    QCOMPARE(c.position(), 3000);
    QVERIFY(kvtest::PulseServer::start());
}

QTEST_MAIN(SoundServerClockTest)
#include "sound_server_clock_test.moc"
