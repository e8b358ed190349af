// Readings stamped when they arrive, end to end: the instrument simulator on a
// pseudo-terminal at 50 readings/s, the sound through Qt Multimedia on a private
// PulseAudio server (the test script starts it), real files in a temporary folder.
// A real modal message box held open in the middle of a recording leaves no gap in the
// stamps; Record pressed during a recording starts a take whose stamps count from 0.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <map>
#include <memory>

#include "support/LoopDriver.h"
#include "link/StreamReader.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/DataFile.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

// The program in a temporary folder, linked to the simulator as port 1, streaming.
struct Rig {
    QTemporaryDir dir;
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    SimProcess sim{dir.path()};

    QString path(const QString& name) const { return dir.filePath(name); }

    bool setUp()
    {
        // A ramp makes every frame's value unique, so each record can be found among
        // the frames sent; the simulator notes when each went out.
        if (!sim.start({"--start-streaming", "--scenario", "ramp", "--value", "1000", "--rate", "50", "--sent-times"})
                || !sim.mapAsPort(1))
            return false;
        if (!kvtest::PrepareProgramFolder(dir.path()))
            return false;
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        kvtest::Load(*w);
        w->Prepare_Loop();
        return w->State().Port_Resolved && w->State().Comm_Port == 1;
    }

    void run(double seconds)
    {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end)
            kvtest::Pass(*w);
    }
};

std::vector<DataRecord> ReadRecords(const QString& path)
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

// The recorded readings are a run of what the simulator sent, in order, none missing.
QString CheckAgainstSent(const std::vector<DataRecord>& recs, const QList<int>& sent)
{
    if (recs.empty())
        return QStringLiteral("no records");
    const int first = sent.indexOf(recs[0].Rec_Reading);
    if (first < 0 || first + int(recs.size()) > sent.size())
        return QStringLiteral("records not among the frames sent");
    for (size_t i = 0; i < recs.size(); ++i)
        if (recs[i].Rec_Reading != sent[first + int(i)])
            return QStringLiteral("record %1 is %2, frame sent %3").arg(i + 2).arg(recs[i].Rec_Reading).arg(sent[first + int(i)]);
    return {};
}

}  // namespace

class StampArrivalE2ETest : public QObject {
    Q_OBJECT
private slots:
    void modalMessageBoxLeavesNoGap();
    void recordDuringRecordingStartsFromZero();
    void silentLineWarnsWhileRecording();
};

void StampArrivalE2ETest::modalMessageBoxLeavesNoGap()
{
    Rig r;
    QVERIFY(r.setUp());
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1");
    const SessionState& s = r.w->State();
    r.run(0.5);

    mm->pressRecord();
    QVERIFY(s.Recording());
    r.run(7.5);

    // A real message box, its own event loop, open for 5 s (closed by a timer).
    QtDialogs qtDialogs;
    Dialogs& dialogs = qtDialogs;
    QTimer closer;
    closer.setSingleShot(true);
    closer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    const double opened = r.clock.monotonic();
    qInfo("message box opens at sound position %d ms", mm->position());
    closer.start(5000);
    dialogs.message(QStringLiteral("Held open during the recording"), MsgButtons::OK, MsgIcon::Information,
                    QStringLiteral("Kelvane 3"));
    const double heldFor = r.clock.monotonic() - opened;
    QVERIFY2(heldFor >= 4.9, qPrintable(QString::number(heldFor)));
    // The loop finds the readings of those 5 s waiting: the needle-lag warning tells.
    kvtest::Pass(*r.w);
    QVERIFY(kvtest::WindowPeer::reader(*r.w)->Passes > 100);
    QVERIFY(r.w->Warning_Opaque());

    r.run(7.5);
    mm->pressStop();
    QVERIFY(!s.Recording());
    r.run(0.3);
    const qint32 soundMs = mm->length();

    const std::vector<DataRecord> recs = ReadRecords(s.Tmp_File);
    const int n = int(recs.size());
    QVERIFY2(n >= 950 && n <= 1050, qPrintable(QString::number(n)));
    const QString mismatch = CheckAgainstSent(recs, r.sim.sent());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // A gap in the stamps is the program's when the frames did not go out with that gap:
    // on a busy machine the simulator itself may be held up now and then.
    const QList<double> sentAt = r.sim.sentTimes();
    const int first = r.sim.sent().indexOf(recs[0].Rec_Reading);
    int32_t worstGap = 0;
    double worstBeyondSending = 0;
    std::map<int, int> perSecond;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            const int32_t gap = recs[size_t(i)].Rec_Time - recs[size_t(i - 1)].Rec_Time;
            QVERIFY2(gap >= 0, qPrintable(QString("record %1 falls by %2 ms").arg(i + 2).arg(-gap)));
            const double sentGap = (sentAt[first + i] - sentAt[first + i - 1]) * 1000;
            worstGap = std::max(worstGap, gap);
            worstBeyondSending = std::max(worstBeyondSending, gap - sentGap);
            if (gap > 60)
                qInfo("gap of %d ms before record %d (stamp %d); the frames went out %.0f ms apart", gap, i + 2,
                      recs[size_t(i)].Rec_Time, sentGap);
        }
        ++perSecond[recs[size_t(i)].Rec_Time / 1000];
    }
    int busiest = 0;
    for (const auto& [second, count] : perSecond)
        busiest = std::max(busiest, count);
    qInfo("%d records, sound %d ms, longest gap %d ms (at most %.0f ms longer than the frames' own), busiest second "
          "%d records",
          n, soundMs, worstGap, worstBeyondSending, busiest);
    // At 50 readings/s: no gap longer than 100 ms but for the frames' own delays.
    QVERIFY2(worstBeyondSending <= 100 - 20, qPrintable(QString::number(worstGap)));
    QVERIFY2(busiest <= 60, qPrintable(QString::number(busiest)));
    QVERIFY(recs.back().Rec_Time <= soundMs + 50);
}

void StampArrivalE2ETest::recordDuringRecordingStartsFromZero()
{
    Rig r;
    QVERIFY(r.setUp());
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1");
    const SessionState& s = r.w->State();
    r.run(0.5);
    mm->pressRecord();
    r.run(3.0);
    QVERIFY(s.Audio_Pos > 2500);

    // Record again without Stop: asked about the running take first, then a fresh take.
    r.dialogs.messageAnswers = {MsgResult::Discard};
    mm->pressRecord();
    QVERIFY(s.Recording());
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    QCOMPARE(r.dialogs.messages[0].buttons, MsgButtons::SaveDiscardCancel);
    QCOMPARE(mm->mode(), int(SoundControl::ModeRecording));
    r.run(4.0);
    const qint32 positionAtStop = mm->position();
    mm->pressStop();
    r.run(0.3);
    QVERIFY2(positionAtStop >= 3500 && positionAtStop <= 4600, qPrintable(QString::number(positionAtStop)));

    const std::vector<DataRecord> recs = ReadRecords(s.Tmp_File);
    QVERIFY2(recs.size() >= 180 && recs.size() <= 220, qPrintable(QString::number(recs.size())));
    const QString mismatch = CheckAgainstSent(recs, r.sim.sent());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    qInfo("second take: %zu records, first stamp %d ms, last %d ms, position at Stop %d ms", recs.size(),
          recs.front().Rec_Time, recs.back().Rec_Time, positionAtStop);
    QVERIFY2(recs.front().Rec_Time < 200, qPrintable(QString::number(recs.front().Rec_Time)));
    for (size_t i = 1; i < recs.size(); ++i)
        QVERIFY2(recs[i].Rec_Time >= recs[i - 1].Rec_Time, qPrintable(QString("record %1").arg(i + 2)));
    // The stamps follow the new take's sound: the last lies at its end.
    QVERIFY2(recs.back().Rec_Time <= positionAtStop && recs.back().Rec_Time >= positionAtStop - 200,
             qPrintable(QString::number(recs.back().Rec_Time)));
}

// The instrument stops sending (asked to be quiet) during a recording: "No readings"
// shows after 2 s while the sound goes on, and goes when the readings come back.
void StampArrivalE2ETest::silentLineWarnsWhileRecording()
{
    Rig r;
    QVERIFY(r.setUp());
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1");
    auto* label = r.w->findChild<QLabel*>(QStringLiteral("lblNoReadings"));
    QVERIFY(label);
    r.w->show();
    r.run(0.5);
    mm->pressRecord();
    r.run(1.0);
    QVERIFY(!label->isVisible());

    QVERIFY(r.comm->output("H\r"));
    r.run(1.5);
    QVERIFY(!label->isVisible());
    const double quietFrom = r.clock.monotonic();
    while (!label->isVisible() && r.clock.monotonic() - quietFrom < 3.0)
        kvtest::Pass(*r.w);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QString("No readings"));
    QVERIFY(r.w->State().Recording());
    const qint32 before = mm->position();
    r.run(0.5);
    QVERIFY(mm->position() >= before + 400);  // the sound goes on recording

    QVERIFY(r.comm->output("R\r"));
    const double resumed = r.clock.monotonic();
    while (label->isVisible() && r.clock.monotonic() - resumed < 2.0)
        kvtest::Pass(*r.w);
    QVERIFY(!label->isVisible());
    mm->pressStop();
    r.run(0.2);
    QVERIFY(!label->isVisible());
}

QTEST_MAIN(StampArrivalE2ETest)
#include "stamp_arrival_e2e_test.moc"
#include "support/WindowParts.h"
