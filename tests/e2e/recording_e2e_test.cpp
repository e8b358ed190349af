// Recording and playback end to end: the instrument simulator on a pseudo-terminal,
// the sound through Qt Multimedia on a private PulseAudio server (the test script
// starts it), real files in a temporary program folder. A 60 s recording at 50
// readings/s, "Save As", "Load" of either file, playback in step, slider seek, Repeat.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "support/LoopDriver.h"
#include "link/StreamReader.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/DataFile.h"
#include "recording/SessionPlayer.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"

using namespace kv;
using kvtest::SimProcess;

// How far past the end of the saved sound a stamp of the last moments may stand (the
// input's own buffering when Stop is pressed).
constexpr int kInputLatencyMs = 50;

namespace {

struct Fed {
    int32_t firstRead;
    int32_t number;
    DataRecord rec;
    int32_t position;
};

struct App {
    QTemporaryDir dir;
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    SimProcess sim{dir.path()};
    std::vector<Fed> fed;
    int mismatches = 0;  // passes where the meter got another reading than the one handed on

    QString path(const QString& name) const { return dir.filePath(name); }

    bool setUp(const QStringList& simArgs)
    {
        if (!sim.start(simArgs) || !sim.mapAsPort(1))
            return false;
        if (!kvtest::PrepareProgramFolder(dir.path()))
            return false;
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        kvtest::WindowPeer::player(*w)->fed = [this](int32_t n, const DataRecord& r, int32_t pos) {
            fed.push_back({n - kvtest::WindowPeer::player(*w)->Consumed + 1, n, r, pos});
        };
        kvtest::Load(*w);
        w->Prepare_Loop();
        return w->State().Port_Resolved && w->State().Comm_Port == 1;
    }

    // Main loop passes until `until` holds or `seconds` pass.
    bool run(double seconds, const std::function<bool()>& until = {})
    {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            const size_t before = fed.size();
            const auto taken = kvtest::WindowPeer::reader(*w)->Reading_History;
            kvtest::Pass(*w);
            // A pass that took no reading from the instrument leaves the meter on the
            // reading handed on last. (The instrument's readings are taken when a pass
            // finds the data ended; the feeder's own passes may run inside that pass's
            // waits when Repeat restarts the data.)
            if (fed.size() > before && kvtest::WindowPeer::reader(*w)->Reading_History == taken
                    && w->State().Reading != fed.back().rec.Rec_Reading)
                ++mismatches;
            if (until && until())
                return true;
        }
        return false;
    }

    // The user drags the slider to `ms` and lets go.
    void dragSlider(int ms)
    {
        QSlider* s = kvtest::Child<QSlider>(*w, "Slider1");
        s->setSliderDown(true);
        s->setSliderPosition(ms);
        s->setSliderDown(false);
    }
};

std::vector<DataRecord> ReadAll(const QString& path, QByteArray* head = nullptr)
{
    QFile f(path);
    std::vector<DataRecord> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray b = f.readAll();
    if (head)
        *head = b.left(kRecordLength);
    for (int at = kRecordLength; at + kRecordLength <= b.size(); at += kRecordLength)
        out.push_back(DecodeRecord(b.constData() + at));
    return out;
}

}  // namespace

class RecordingE2ETest : public QObject {
    Q_OBJECT
private slots:
    void recordSaveLoadAndPlay();
};

void RecordingE2ETest::recordSaveLoadAndPlay()
{
    App a;
    // A ramp makes every frame's value unique, so the recorded run can be found in the
    // simulator's record of what it sent.
    QVERIFY(a.setUp({"--start-streaming", "--scenario", "ramp", "--value", "1000", "--rate", "50",
                     "--version-line", "V,KV3A12,1.2,3.04"}));
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*a.w, "MMControl1");
    const SessionState& s = a.w->State();
    a.run(0.5);

    // ---- Record 60 s ----
    mm->pressRecord();
    QVERIFY(s.Recording());
    QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("buffer"));
    a.run(60.0);
    const qint32 positionAtStop = mm->position();
    mm->pressStop();
    QVERIFY(!s.Recording());
    a.run(0.5);
    const qint32 soundMs = mm->length();
    QVERIFY2(soundMs >= 59000 && soundMs <= 61500, qPrintable(QString::number(soundMs)));
    qInfo("position at Stop %d ms, saved sound %d ms", positionAtStop, soundMs);
    QVERIFY(kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->isEnabled());

    QByteArray head;
    const std::vector<DataRecord> recs = ReadAll(s.Tmp_File, &head);
    const int n = int(recs.size());
    QCOMPARE(QFileInfo(s.Tmp_File).size(), qint64(n + 1) * kRecordLength);
    QCOMPARE(head, QByteArray(kRecordLength, '\0'));
    QVERIFY2(n >= 2900 && n <= 3100, qPrintable(QString::number(n)));
    const QList<int> sent = a.sim.sent();
    const int first = sent.indexOf(recs[0].Rec_Reading);
    QVERIFY(first >= 0);
    QVERIFY(first + n <= sent.size());
    int32_t lastStamp = INT32_MIN;
    for (int i = 0; i < n; ++i) {
        QCOMPARE(recs[size_t(i)].Rec_Reading, sent[first + i]);
        QCOMPARE(recs[size_t(i)].Rec_Type, kRecordType);
        QVERIFY2(recs[size_t(i)].Rec_Time >= lastStamp, qPrintable(QString("record %1").arg(i + 2)));
        lastStamp = recs[size_t(i)].Rec_Time;
        QVERIFY(lastStamp >= 0);
    }
    qInfo("last stamp %d ms, record 52 stamped %d ms (50 readings/s gives about 1000)", lastStamp,
          recs[50].Rec_Time);
    // Every reading stamped during the recording lies within the saved sound.
    QVERIFY2(lastStamp <= soundMs + kInputLatencyMs,
             qPrintable(QString("last stamp %1 of %2 ms").arg(lastStamp).arg(soundMs)));

    // ---- Save As, typed without ".wav" ----
    QDir(a.dir.path()).mkdir("out");
    a.dialogs.fileAnswers.push_back(a.path("out/take"));
    kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->click();
    QVERIFY(a.dialogs.messages.empty());
    QVERIFY(QFileInfo::exists(a.path("out/take.wav")));
    QCOMPARE(ReadAll(a.path("out/take.kvd")).size(), recs.size());
    QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("take"));
    QVERIFY(!kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->isEnabled());

    // ---- Load either file of the pair ----
    for (const char* chosen : {"out/take.wav", "out/take.kvd"}) {
        kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->setText("-");
        a.dialogs.fileAnswers.push_back(a.path(chosen));
        kvtest::Child<QPushButton>(*a.w, "cmdLoadKVFile")->click();
        QVERIFY(a.dialogs.messages.empty());
        QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("take"));
        QCOMPARE(s.Data_File_Name, a.path("out/take.kvd"));
        QCOMPARE(kvtest::Child<QSlider>(*a.w, "Slider1")->maximum(), mm->length());
    }
    QVERIFY(qAbs(mm->length() - soundMs) <= 1);

    // ---- Play: the meter goes through the recorded readings in step ----
    kvtest::Child<QCheckBox>(*a.w, "chkRepeat")->setChecked(true);
    a.fed.clear();
    mm->pressPlay();
    QVERIFY(s.Playback_Mode());
    a.run(3.0);
    // Every record is read, in order; those the sound had already passed by 10 ms or
    // more are caught up on within a call, and the last one read is handed on.
    QVERIFY(!a.fed.empty());
    QVERIFY2(a.fed.back().rec.Rec_Time >= 2000, qPrintable(QString::number(a.fed.back().rec.Rec_Time)));
    int32_t last = 1;
    for (const Fed& f : a.fed) {
        QCOMPARE(f.firstRead, last + 1);
        QVERIFY(f.number >= f.firstRead);
        last = f.number;
        QCOMPARE(f.rec, recs[size_t(f.number - 2)]);
        // Handed on when the sound is the display's delay short of the stamp.
        QVERIFY2(f.position + SessionPlayer::kDisplayLeadMs >= f.rec.Rec_Time,
                 qPrintable(QString("record %1 at %2 ms").arg(f.number).arg(f.position)));
    }
    qInfo("%zu of %d records handed on in 3 s", a.fed.size(), last - 1);
    QCOMPARE(a.mismatches, 0);

    // ---- The slider to 10 s: on from the first record stamped there or after ----
    const auto at10s = std::find_if(recs.begin(), recs.end(), [](const DataRecord& r) { return r.Rec_Time >= 10000; });
    QVERIFY(at10s != recs.end());
    const int32_t landing = int32_t(at10s - recs.begin()) + 2;
    qInfo("the slider at 10 s lands on record %d, stamped %d ms", landing, at10s->Rec_Time);
    const size_t before = a.fed.size();
    a.dragSlider(10000);
    QVERIFY(a.run(2.0, [&] { return a.fed.size() > before + 10; }));
    QCOMPARE(a.fed[before].firstRead, landing);
    QCOMPARE(a.fed[before + 5].rec, recs[size_t(a.fed[before + 5].number - 2)]);

    // ---- Repeat: each end restarts from the beginning until Stop ----
    for (int round = 0; round < 2; ++round) {
        a.dragSlider(mm->length() - 600);
        const size_t mark = a.fed.size();
        // Several records may be handed on within one pass of this loop (the feeder's
        // own passes run inside it), so every record since the drag is looked at.
        QVERIFY2(a.run(6.0,
                       [&] {
                           return std::any_of(a.fed.begin() + ptrdiff_t(mark), a.fed.end(),
                                              [](const Fed& f) { return f.firstRead == 2; });
                       }),
                 qPrintable(QString("round %1").arg(round)));
        QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblMode")->text(), QString("repeat"));
        QVERIFY(s.Playback_Mode());
    }
    mm->pressStop();
    const size_t stopped = a.fed.size();
    a.run(1.5);
    QCOMPARE(a.fed.size(), stopped);
    QVERIFY(!s.Playback_Mode());
    QCOMPARE(mm->mode(), int(SoundControl::ModeStopped));
    QCOMPARE(mm->position(), 0);
    QCOMPARE(a.mismatches, 0);
}

QTEST_MAIN(RecordingE2ETest)
#include "recording_e2e_test.moc"
#include "support/WindowParts.h"
