// A take survives the program being killed: Kelvane3 itself, in a program folder of its
// own, records from the simulator (--device, --record) and the private PulseAudio
// server and is killed with SIGKILL at several moments of the recording. Kelvane3
// started again in the same folder offers the take; the window started again answers
// the offer with "Save", and the saved pair loads and plays.
// Printed: how much of the recording (sound and readings) was lost at each moment.

#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "support/LoopDriver.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/RecordingSession.h"
#include "recording/SessionPlayer.h"
#include "recording/TakeRecovery.h"
#include "recording/recording_test_util.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

// What is left of a recording cut off by the kill may be this much shorter than the
// time it ran.
constexpr qint64 kMaxLossMs = 1000;

// The records of a data file after its empty first record.
std::vector<DataRecord> Records(const QString& path)
{
    const QByteArray bytes = kvtest::readAll(path);
    std::vector<DataRecord> out;
    for (int at = kRecordLength; at + kRecordLength <= bytes.size(); at += kRecordLength)
        out.push_back(DecodeRecord(bytes.constData() + at));
    return out;
}


}  // namespace

class TakeRecoveryE2ETest : public QObject {
    Q_OBJECT
private slots:
    void killedRecordingIsOfferedAndPlays_data();
    void killedRecordingIsOfferedAndPlays();
    void secondCopyLeavesTheTakeAlone();
};

void TakeRecoveryE2ETest::killedRecordingIsOfferedAndPlays_data()
{
    QTest::addColumn<int>("killAfterMs");
    QTest::newRow("at 0.3 s") << 300;
    QTest::newRow("at 2.2 s") << 2200;
    QTest::newRow("at 5.7 s") << 5700;
}

void TakeRecoveryE2ETest::killedRecordingIsOfferedAndPlays()
{
    QFETCH(int, killAfterMs);
    QTemporaryDir dir;
    const QString folder = dir.path();
    SimProcess sim(folder);
    QVERIFY(sim.start({"--scenario", "ramp", "--value", "1000", "--rate", "50"}));
    QVERIFY(kvtest::PrepareProgramFolder(folder, 1));
    const QString program = QDir(folder).filePath("Kelvane3");
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("Kelvane3"), program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QElapsedTimer phase;
    phase.start();
    // ---- Record, and kill the program in the middle ----
    // The take is marked unsaved the moment the recording starts: watched closely, that
    // is when the recording began.
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProgram(program);
    child.setArguments({"--device", sim.linkPath(), "--record"});
    child.start();
    QVERIFY(child.waitForStarted(5000));
    QElapsedTimer ran;
    while (!TakeMarked(folder) && child.state() == QProcess::Running && phase.elapsed() < 30000)
        QThread::msleep(1);
    ran.start();
    QVERIFY2(TakeMarked(folder), child.readAllStandardError().constData());
    const qint64 childStartedIn = phase.restart();
    while (ran.elapsed() < killAfterMs)
        QThread::msleep(1);
    const qint64 ranMs = ran.elapsed();
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(TakeMarked(folder));
    // What the sound input had handed over when the program died (the test's sine
    // source hands over its sound in blocks of up to 2 s).
    const qint64 onDiskMs = WavFormat{}.msForBytes(qMax<qint64>(0, QFileInfo(QDir(folder).filePath("tmp_record.wav")).size() - 44));

    // ---- The program, started again, offers the take ----
    QProcess real;
    real.setProcessEnvironment(env);
    real.setProgram(program);
    real.setArguments({"--demo"});
    real.start();
    QVERIFY(real.waitForStarted(5000));
    const QString offer = kvtest::WaitForLine(real, "Kelvane 3: an unsaved recording was found", 30000);
    real.kill();
    real.waitForFinished(5000);
    QVERIFY(!offer.isEmpty());
    QVERIFY(TakeMarked(folder));  // not answered: still offered next time
    const qint64 offeredIn = phase.restart();

    // ---- The window started again: "Save" and a name ----
    SystemClock clock;
    ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(MsgResult::Save);
    dialogs.fileAnswers.push_back(QDir(folder).filePath("recovered.wav"));
    auto comm = std::make_unique<QtCommControl>(folder);
    auto w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, folder});
    kvtest::WindowPeer::state(*w).Port_Once = 0;  // demo mode: the instrument is not needed any more
    int fed = 0;
    kvtest::WindowPeer::player(*w)->fed = [&](int32_t, const DataRecord&, int32_t) { ++fed; };
    kvtest::Load(*w);
    w->Prepare_Loop();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(dialogs.messages[0].buttons, MsgButtons::SaveDiscard);
    QCOMPARE(dialogs.files.size(), size_t(1));
    QVERIFY(dialogs.files[0].save);
    QVERIFY(!TakeMarked(folder));

    // ---- What was kept ----
    const QString wav = QDir(folder).filePath("recovered.wav");
    const QString kvd = QDir(folder).filePath("recovered.kvd");
    WavInfo info;
    QString err;
    QVERIFY2(readWavFile(wav, info, err), qPrintable(err));
    const qint64 soundMs = info.lengthMs();
    QFile data(kvd);
    QVERIFY(data.open(QIODevice::ReadOnly));
    const QByteArray bytes = data.readAll();
    QCOMPARE(bytes.size() % kRecordLength, 0);
    const int records = bytes.size() / kRecordLength - 1;
    const int32_t lastStamp = records > 0 ? DecodeRecord(bytes.constData() + bytes.size() - kRecordLength).Rec_Time : 0;
    const qint64 soundLoss = ranMs - soundMs;
    const qint64 dataLoss = ranMs - lastStamp;
    qInfo("killed %lld ms into the recording: sound on disk %lld ms, recovered pair %lld ms long (%lld ms short), "
          "%d readings kept, last stamped %d ms (%lld ms lost)",
          ranMs, onDiskMs, soundMs, soundLoss, records, lastStamp, dataLoss);
    QVERIFY2(soundMs >= lastStamp, "every reading lies within the recovered sound");
    QVERIFY2(soundLoss <= kMaxLossMs, qPrintable(QString::number(soundLoss)));
    QVERIFY2(dataLoss <= kMaxLossMs, qPrintable(QString::number(dataLoss)));
    QVERIFY2(records >= (ranMs - kMaxLossMs) * 50 / 1000, qPrintable(QString::number(records)));

    // ---- It loads and plays ----
    dialogs.fileAnswers.push_back(kvd);
    kvtest::Child<QPushButton>(*w, "cmdLoadKVFile")->click();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(kvtest::Child<QLabel>(*w, "lblLoadedFile")->text(), QString("recovered"));
    kvtest::Child<kv::SoundControl>(*w, "MMControl1")->pressPlay();
    QVERIFY(w->State().Playback_Mode());
    const int want = std::min(records, 10);
    const double end = clock.monotonic() + 5.0;
    while (clock.monotonic() < end && fed < want)
        kvtest::Pass(*w);
    QVERIFY2(fed >= want, qPrintable(QString("%1 of %2").arg(fed).arg(want)));
    kvtest::Child<kv::SoundControl>(*w, "MMControl1")->pressStop();
    w->Close_Files();
    w.reset();
    comm.reset();

    // ---- Offered once: the next start has nothing to offer ----
    ScriptedDialogs again;
    comm = std::make_unique<QtCommControl>(folder);
    auto w2 = std::make_unique<frmMain>(Services{clock, again, *comm, folder});
    kvtest::WindowPeer::state(*w2).Port_Once = 0;
    w2->Form_Load();
    w2->Prepare_Loop();
    QVERIFY(again.messages.empty());
    qInfo("(the recording started %lld ms after the program; the restarted program offered the take after %lld ms)",
          childStartedIn, offeredIn - killAfterMs);
}

// A second copy started on the folder of a copy that records ends at once with its
// message and touches nothing: the first records on, and its take, saved afterwards,
// holds every reading the simulator sent while it recorded, in order, with none missing.
void TakeRecoveryE2ETest::secondCopyLeavesTheTakeAlone()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    SimProcess sim(folder);
    QVERIFY(sim.start({"--scenario", "ramp", "--value", "1000", "--rate", "50"}));
    QVERIFY(kvtest::PrepareProgramFolder(folder, 1));
    const QString program = QDir(folder).filePath("Kelvane3");
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("Kelvane3"), program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    auto startCopy = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.setProgram(program);
        p.setArguments({"--device", sim.linkPath(), "--record"});
        p.start();
        return p.waitForStarted(5000);
    };

    QProcess first;
    QVERIFY(startCopy(first));
    QElapsedTimer ran;
    ran.start();
    while (!TakeMarked(folder) && first.state() == QProcess::Running && ran.elapsed() < 30000)
        QThread::msleep(5);
    QVERIFY2(TakeMarked(folder), first.readAllStandardError().constData());
    ran.restart();
    QThread::msleep(1500);
    const qint64 dataBefore = QFileInfo(QDir(folder).filePath("tmp.kvd")).size();

    QProcess second;
    QVERIFY(startCopy(second));
    QVERIFY(second.waitForFinished(10000));
    const QByteArray said = second.readAllStandardError();
    qInfo("second copy: status %d: %s", second.exitCode(), said.trimmed().constData());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    QVERIFY2(said.contains("in use by another copy of Kelvane 3"), said.constData());
    QVERIFY2(said.contains(QDir::toNativeSeparators(folder).toUtf8()), said.constData());

    QThread::msleep(1500);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(QFileInfo(QDir(folder).filePath("tmp.kvd")).size() > dataBefore);  // it records on
    const qint64 ranMs = ran.elapsed();
    first.terminate();  // ends as a logout ends it: the take stays, offered at the next start
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(TakeMarked(folder));

    // The window started again saves the take.
    SystemClock clock;
    ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(MsgResult::Save);
    dialogs.fileAnswers.push_back(QDir(folder).filePath("kept.wav"));
    auto comm = std::make_unique<QtCommControl>(folder);
    auto w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, folder});
    kvtest::WindowPeer::state(*w).Port_Once = 0;
    kvtest::Load(*w);
    w->Prepare_Loop();
    QVERIFY(!TakeMarked(folder));
    const std::vector<DataRecord> recs = Records(QDir(folder).filePath("kept.kvd"));
    const QList<int> sent = sim.sent();
    QVERIFY(!recs.empty());
    const int at = sent.indexOf(recs[0].Rec_Reading);
    QVERIFY(at >= 0);
    QVERIFY(at + int(recs.size()) <= sent.size());
    for (size_t i = 0; i < recs.size(); ++i)
        QCOMPARE(recs[i].Rec_Reading, sent[at + int(i)]);
    WavInfo info;
    QString err;
    QVERIFY2(readWavFile(QDir(folder).filePath("kept.wav"), info, err), qPrintable(err));
    qInfo("recorded %lld ms: %zu readings kept in order (%d sent in all), sound %lld ms", ranMs, recs.size(),
          int(sent.size()), info.lengthMs());
    QVERIFY2(qint64(recs.size()) >= (ranMs - kMaxLossMs) * 50 / 1000, qPrintable(QString::number(recs.size())));
    QVERIFY(info.lengthMs() >= recs.back().Rec_Time);
    w->Close_Files();
}

QTEST_MAIN(TakeRecoveryE2ETest)
#include "take_recovery_e2e_test.moc"
#include "support/WindowParts.h"
