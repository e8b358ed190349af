// The sound server going away under a recording, end to end: the instrument simulator
// streams over a pseudo-terminal, the sound comes from the private PulseAudio server of
// with_pulse.sh, which the test ends (SIGKILL, SIGTERM) and starts again. The program goes
// on recording silence, says so at once, and takes the sound again when the server is
// back, to the same take; the sound file stays as long as the time recorded and every
// reading keeps its place on the sound.

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>

#include "support/LoopDriver.h"
#include "support/PulseServer.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/RecordingView.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

using namespace kv;
using kvtest::PulseServer;
using kvtest::SimProcess;

namespace {

// How far the position may stray from the wall clock, and a sound's edge in the file
// from where the position said it was.
constexpr double kInStepMs = 80;
constexpr int kEdgeMs = 150;
// Sound taken in by the server but not yet handed over when it goes is lost with it.
constexpr int kServerBufferMs = 1500;

struct App {
    QTemporaryDir dir;
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    SimProcess sim{dir.path()};
    // (wall ms since Record, position ms) at every pass of a recording.
    std::vector<std::pair<double, int>> track;
    double recordAt = 0;
    int backAt = -1;  // the position when the sound came back
    QStringList inputEvents;

    bool setUp()
    {
        if (!sim.start({"--start-streaming", "--scenario", "ramp", "--value", "1000", "--rate", "50"})
                || !sim.mapAsPort(1) || !kvtest::PrepareProgramFolder(dir.path()))
            return false;
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        QObject::connect(kvtest::Child<kv::SoundControl>(*w, "MMControl1"), &SoundControl::RecordInputChanged, w.get(),
                         [this](bool lost, const QString& reason) {
                             inputEvents << QString("%1:%2").arg(lost ? "lost" : "back", reason);
                             if (!lost && !reason.isEmpty())
                                 backAt = kvtest::Child<kv::SoundControl>(*w, "MMControl1")->position();
                         });
        kvtest::Load(*w);
        w->Prepare_Loop();
        return w->State().Port_Resolved && w->State().Comm_Port == 1;
    }

    SoundControl* mm() const { return kvtest::Child<kv::SoundControl>(*w, "MMControl1"); }
    QLabel* lostLabel() const { return w->findChild<QLabel*>(QStringLiteral("lblSoundLost")); }
    bool lostShown() const { return lostLabel() && lostLabel()->isVisibleTo(w.get()); }

    void record()
    {
        track.clear();
        backAt = -1;
        recordAt = clock.monotonic();
        mm()->pressRecord();
    }

    bool run(double seconds, const std::function<bool()>& until = {})
    {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            kvtest::Pass(*w);
            if (w->State().Recording())
                track.emplace_back((clock.monotonic() - recordAt) * 1000.0, mm()->position());
            if (until && until())
                return true;
        }
        return false;
    }

    // The largest stray of the position from the wall clock from `fromMs` (ms since
    // Record) on, against their difference over the second that follows it.
    double worstStray(double fromMs) const
    {
        std::vector<double> early;
        for (const auto& [t, p] : track)
            if (t >= fromMs && t <= fromMs + 1000)
                early.push_back(p - t);
        if (early.empty())
            return 1e9;
        std::sort(early.begin(), early.end());
        const double offset = early[early.size() / 2];
        double worst = 0;
        for (const auto& [t, p] : track)
            if (t >= fromMs)
                worst = std::max(worst, std::abs(p - t - offset));
        return worst;
    }
};

// The loudest sample of each 10 ms of a 16-bit sound file.
std::vector<int> Peaks(const QString& path, WavInfo& info)
{
    QString err;
    std::vector<int> out;
    if (!readWavFile(path, info, err) || info.format.bitsPerSample != 16)
        return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(info.dataOffset))
        return out;
    const QByteArray data = f.read(info.dataSize);
    const int frame = info.format.bytesPerFrame();
    const int block = info.format.sampleRate / 100;
    const auto* s = reinterpret_cast<const int16_t*>(data.constData());
    const qint64 frames = data.size() / frame;
    for (qint64 b = 0; (b + 1) * block <= frames; ++b) {
        int peak = 0;
        for (qint64 i = b * block * info.format.channels; i < (b + 1) * block * info.format.channels; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        out.push_back(peak);
    }
    return out;
}

// Whether every 10 ms block in [fromMs, toMs) is silent (or, `sound`, none is).
bool All(const std::vector<int>& peaks, int fromMs, int toMs, bool sound)
{
    for (int b = std::max(0, fromMs / 10); b < std::min<int>(int(peaks.size()), toMs / 10); ++b)
        if ((peaks[size_t(b)] > 100) != sound)
            return false;
    return fromMs < toMs;
}

// The first block at or after `fromMs` with sound, in ms (-1: none).
int FirstSound(const std::vector<int>& peaks, int fromMs)
{
    for (int b = std::max(0, fromMs / 10); b < int(peaks.size()); ++b)
        if (peaks[size_t(b)] > 100)
            return b * 10;
    return -1;
}

std::vector<DataRecord> Records(const QString& path)
{
    QFile f(path);
    std::vector<DataRecord> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray b = f.readAll();
    for (int at = kRecordLength; at + kRecordLength <= b.size(); at += kRecordLength)
        out.push_back(DecodeRecord(b.constData() + at));
    return out;
}

// The take's readings: stamped in order, one at least every 300 ms all through (the
// silence included; 50 a second arrive, but a busy machine may hold a few back), the last
// within the sound.
QString CheckStamps(const std::vector<DataRecord>& recs, qint64 soundMs)
{
    if (recs.size() < 100)
        return QString("only %1 records").arg(recs.size());
    int32_t last = recs.front().Rec_Time;
    for (size_t i = 1; i < recs.size(); ++i) {
        const int32_t t = recs[i].Rec_Time;
        if (t < last || t - last > 300)
            return QString("record %1 stamped %2 after %3").arg(i + 2).arg(t).arg(last);
        last = t;
    }
    if (last > soundMs + 50 || last < soundMs - 300)
        return QString("last stamp %1 of %2 ms of sound").arg(last).arg(soundMs);
    return {};
}

}  // namespace

class SoundLossE2ETest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void serverEndsDuringRecording_data();
    void serverEndsDuringRecording();
    void serverEndedBetweenTakes();
};

void SoundLossE2ETest::init()
{
    if (!PulseServer::available())
        QSKIP("needs the PulseAudio server of tests/platform/with_pulse.sh");
    if (!PulseServer::answers())
        QVERIFY(PulseServer::start());
}

void SoundLossE2ETest::serverEndsDuringRecording_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void SoundLossE2ETest::serverEndsDuringRecording()
{
    QFETCH(int, sig);
    App a;
    QVERIFY(a.setUp());
    a.run(0.5);
    a.record();
    QVERIFY(a.w->State().Recording());
    QVERIFY(a.mm()->onDevice());
    a.run(3.0);
    QVERIFY(!a.lostShown());
    // The input's own start-up has settled by now: from here the position keeps to the
    // wall clock.
    const double settledMs = (a.clock.monotonic() - a.recordAt) * 1000.0 - 1000.0;

    // ---- The server goes: the recording goes on, and says so at once ----
    const int lostAt = a.mm()->position();
    QVERIFY(PulseServer::signal(sig));
    QVERIFY(a.run(5.0, [] { return PulseServer::ended(); }));
    QVERIFY2(a.run(1.5, [&] { return a.lostShown(); }), "the loss was not shown");
    QVERIFY2(a.mm()->recordInputLost(), qPrintable(a.inputEvents.join(", ")));
    QCOMPARE(a.lostLabel()->text(), Sound_Input_Lost_Text());
    QVERIFY2(kvtest::Child<kv::StatusLine>(*a.w, "statusLine")->noteText() == Sound_Input_Lost_Text(), qPrintable(a.inputEvents.join(", ")));
    QVERIFY(a.w->State().Recording());
    a.run(3.0);
    QVERIFY(a.w->State().Recording());
    QVERIFY(a.mm()->recordInputLost());

    // ---- The server comes back: so does the sound, to the same take ----
    QVERIFY(PulseServer::launch());
    QVERIFY2(a.run(15.0, [&] { return !a.mm()->recordInputLost(); }), "the sound did not come back");
    QVERIFY(!a.lostShown());
    QCOMPARE(kvtest::Child<kv::StatusLine>(*a.w, "statusLine")->noteText(), Sound_Input_Back_Text());
    QVERIFY(a.backAt > lostAt + 3000);
    a.run(3.0);
    QVERIFY(a.mm()->onDevice());
    const double stray = a.worstStray(settledMs);
    const double wallMs = (a.clock.monotonic() - a.recordAt) * 1000.0;
    const int endAt = a.mm()->position();
    a.mm()->pressStop();
    QVERIFY(!a.w->State().Recording());
    QVERIFY(a.dialogs.messages.empty());
    QCOMPARE(a.inputEvents.size(), 2);

    // The position kept to the wall clock all through (but for the input's start-up
    // delay at Record), and the sound is as long as the position says.
    WavInfo info;
    const std::vector<int> peaks = Peaks(a.mm()->workingFile(), info);
    QVERIFY(!peaks.empty());
    const qint64 soundMs = info.lengthMs();
    qInfo("lost at %d ms, back at %d ms, sound %lld ms over %.0f ms, position strayed %.1f ms at most", lostAt,
          a.backAt, static_cast<long long>(soundMs), wallMs, stray);
    QVERIFY2(stray <= kInStepMs, qPrintable(QString::number(stray)));
    QVERIFY2(wallMs - endAt >= 0 && wallMs - endAt <= 500, qPrintable(QString("%1 of %2").arg(endAt).arg(wallMs)));
    QVERIFY2(soundMs - endAt >= 0 && soundMs - endAt <= 50, qPrintable(QString("%1 at %2").arg(soundMs).arg(endAt)));

    // Sound before the loss (but for what was still in the server's buffers when it
    // went: about a second on the test server), silence for the gap, the sound again
    // where the position was when it came back, to the end.
    QVERIFY(All(peaks, 300, lostAt - kServerBufferMs, true));
    QVERIFY(All(peaks, lostAt + kEdgeMs, a.backAt - kEdgeMs - 100, false));
    const int again = FirstSound(peaks, lostAt + kEdgeMs);
    QVERIFY2(std::abs(again - a.backAt) <= kEdgeMs,
             qPrintable(QString("sound again at %1 ms, position %2 ms").arg(again).arg(a.backAt)));
    QVERIFY(All(peaks, a.backAt + kEdgeMs, int(soundMs) - 100, true));

    const QString stamps = CheckStamps(Records(a.w->State().Tmp_File), soundMs);
    QVERIFY2(stamps.isEmpty(), qPrintable(stamps));
}

void SoundLossE2ETest::serverEndedBetweenTakes()
{
    App a;
    QVERIFY(a.setUp());
    a.run(0.5);
    a.record();
    a.run(1.0);
    a.mm()->pressStop();
    QVERIFY(PulseServer::signal(SIGKILL));
    QVERIFY(a.run(5.0, [] { return PulseServer::ended(); }));

    // Record with no server: silence, said at once, then the sound when the server is back.
    a.dialogs.messageAnswers.push_back(MsgResult::Discard);  // the first take is not kept
    a.record();
    QVERIFY(a.w->State().Recording());
    QVERIFY2(a.run(0.5, [&] { return a.lostShown(); }), "the missing input was not shown");
    QCOMPARE(kvtest::Child<kv::StatusLine>(*a.w, "statusLine")->noteText(), Sound_Input_Lost_Text());
    a.run(2.0);
    QVERIFY(PulseServer::launch());
    QVERIFY2(a.run(15.0, [&] { return !a.mm()->recordInputLost(); }), "the sound did not come back");
    QVERIFY(!a.lostShown());
    a.run(2.0);
    const double stray = a.worstStray(300);
    const double wallMs = (a.clock.monotonic() - a.recordAt) * 1000.0;
    a.mm()->pressStop();
    // The only question was Record's about the first take: no error was shown.
    QCOMPARE(a.dialogs.messages.size(), size_t(1));
    QCOMPARE(a.dialogs.messages[0].buttons, MsgButtons::SaveDiscardCancel);

    WavInfo info;
    const std::vector<int> peaks = Peaks(a.mm()->workingFile(), info);
    const qint64 soundMs = info.lengthMs();
    qInfo("back at %d ms, sound %lld ms over %.0f ms, position strayed %.1f ms at most", a.backAt,
          static_cast<long long>(soundMs), wallMs, stray);
    QVERIFY2(stray <= kInStepMs, qPrintable(QString::number(stray)));
    QVERIFY2(std::abs(soundMs - wallMs) <= 200, qPrintable(QString("%1 of %2").arg(soundMs).arg(wallMs)));
    QVERIFY(All(peaks, 0, a.backAt - kEdgeMs - 100, false));
    const int again = FirstSound(peaks, 0);
    QVERIFY2(std::abs(again - a.backAt) <= kEdgeMs,
             qPrintable(QString("sound at %1 ms, position %2 ms").arg(again).arg(a.backAt)));
    QVERIFY(All(peaks, a.backAt + kEdgeMs, int(soundMs) - 100, true));
    const QString stamps = CheckStamps(Records(a.w->State().Tmp_File), soundMs);
    QVERIFY2(stamps.isEmpty(), qPrintable(stamps));
}

QTEST_MAIN(SoundLossE2ETest)
#include "sound_loss_e2e_test.moc"
#include "support/WindowParts.h"
