// A recording that runs into a full disk, end to end: the program folder lies on a small
// file system of its own (a tmpfs that with_small_disk.sh mounts, KV_SMALL_DISK), the
// instrument simulator streams over a pseudo-terminal and the sound goes through Qt
// Multimedia on a private PulseAudio server (with_pulse.sh). The recording stops at once
// with a message naming the file and the reason, the take's data file holds whole records
// and its sound file is a valid WAV; Save As onto the full disk keeps the old pair there,
// and Save As to a folder with room saves the take.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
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
#include "recording/RecordingView.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "support/StoredValues.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace

class FullDiskE2ETest : public QObject {
    Q_OBJECT
private slots:
    void recordingIntoFullDisk();
};

void FullDiskE2ETest::recordingIntoFullDisk()
{
    const QString disk = qEnvironmentVariable("KV_SMALL_DISK");
    if (disk.isEmpty())
        QFAIL("no small disk: run under tests/platform/with_small_disk.sh");
    const QString app = QDir(disk).filePath("app");
    QVERIFY(QDir().mkpath(app));
    auto path = [&](const QString& name) { return QDir(app).filePath(name); };

    SimProcess sim(app);
    QVERIFY(sim.start({"--start-streaming", "--scenario", "ramp", "--value", "1000", "--rate", "50"}));
    QVERIFY(sim.mapAsPort(1));
    SessionState cfg;
    cfg.App_Dir = app;
    kvtest::SetSessionDefaults(cfg);
    cfg.Port_Setting = 1;
    QVERIFY(WriteAll(Session_File_Path(app), Format_Session(cfg)));
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("22KHz_sample.wav"), path("22KHz_sample.wav")));
    // A pair saved earlier, on the same disk.
    const QByteArray oldWav = makeWavHeader(WavFormat{}, 4) + QByteArray(4, '\1');
    const QByteArray oldKvd = QByteArray(24, '\2');
    QVERIFY(WriteAll(path("old.wav"), oldWav));
    QVERIFY(WriteAll(path("old.kvd"), oldKvd));

    SystemClock clock;
    ScriptedDialogs dialogs;
    QtCommControl comm(app);
    frmMain w(Services{clock, dialogs, comm, app});
    const SessionState& s = w.State();
    kvtest::Load(w);
    w.Prepare_Loop();
    QVERIFY(s.Port_Resolved && s.Comm_Port == 1);
    auto run = [&](double seconds, const std::function<bool()>& until) {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            kvtest::Pass(w);
            if (until && until())
                return true;
        }
        return false;
    };
    run(0.5, {});

    // ---- Record until the disk is full (the sound fills it at about 44 KB a second) ----
    kvtest::Child<kv::SoundControl>(w, "MMControl1")->pressRecord();
    QVERIFY(s.Recording());
    const double started = clock.monotonic();
    QVERIFY2(run(30.0, [&] { return !dialogs.messages.empty(); }), "the recording never stopped");
    const double stoppedAfter = clock.monotonic() - started;
    QVERIFY(!s.Recording());
    QCOMPARE(dialogs.messages.size(), size_t(1));
    const MessageRequest& m = dialogs.messages[0];
    QVERIFY2(m.text.startsWith("The recording stopped: \"") && m.text.contains("(No space left on device)"),
             qPrintable(m.text));
    QVERIFY(m.text.contains(QDir::toNativeSeparators(app)));
    QCOMPARE(m.icon, MsgIcon::Critical);
    QCOMPARE(kvtest::Child<QLabel>(w, "lblMode")->text(), QString("recording stopped"));
    QVERIFY(!kvtest::Child<QLabel>(w, "lblMode")->isHidden());
    QVERIFY(kvtest::Child<QPushButton>(w, "cmdSaveAs")->isEnabled());

    // The take: whole records and a valid sound, both still growing no more.
    run(1.0, {});
    const qint64 kvdSize = QFileInfo(s.Tmp_File).size();
    QCOMPARE(kvdSize % kRecordLength, 0);
    QVERIFY(kvdSize > 2 * kRecordLength);
    WavInfo info;
    QString err;
    const QString takeWav = kvtest::Child<kv::SoundControl>(w, "MMControl1")->workingFile();
    QVERIFY2(readWavFile(takeWav, info, err), qPrintable(err));
    QCOMPARE(info.dataOffset + info.dataSize, QFileInfo(takeWav).size());
    QVERIFY(info.lengthMs() > 1000);
    // Every reading lies within the sound: what the disk refused is silence where room
    // remained, else the readings past the end of the sound are left out, and the
    // message says so.
    const QByteArray kvd = ReadAll(s.Tmp_File);
    const int32_t lastStamp = DecodeRecord(kvd.constData() + kvd.size() - kRecordLength).Rec_Time;
    QVERIFY2(lastStamp <= info.lengthMs(),
             qPrintable(QString("last reading at %1 ms, sound %2 ms").arg(lastStamp).arg(info.lengthMs())));
    if (m.text.contains("The sound could not be completed"))
        QVERIFY2(m.text.contains("(No space left on device), so the last "), qPrintable(m.text));
    qInfo("stopped after %.1f s: %lld records, last at %d ms, %lld ms of sound", stoppedAfter,
          static_cast<long long>(kvdSize / kRecordLength - 1), lastStamp, static_cast<long long>(info.lengthMs()));
    const QByteArray takeKvd = ReadAll(s.Tmp_File);

    // ---- Save As onto the full disk: the old pair stays, the user is told ----
    dialogs.fileAnswers.push_back(path("old.wav"));
    kvtest::Child<QPushButton>(w, "cmdSaveAs")->click();
    QString shown;
    for (const MessageRequest& r : dialogs.messages)
        shown += r.text + QStringLiteral("\n---\n");
    QVERIFY2(dialogs.messages.size() == 2, qPrintable(shown));
    QVERIFY2(dialogs.messages[1].text.startsWith("The recording could not be saved"),
             qPrintable(dialogs.messages[1].text));
    QCOMPARE(ReadAll(path("old.wav")), oldWav);
    QCOMPARE(ReadAll(path("old.kvd")), oldKvd);
    QVERIFY(kvtest::Child<QPushButton>(w, "cmdSaveAs")->isEnabled());

    // ---- Save As to a folder with room: the whole take ----
    QTemporaryDir roomy;
    dialogs.fileAnswers.push_back(roomy.filePath("take.wav"));
    kvtest::Child<QPushButton>(w, "cmdSaveAs")->click();
    shown.clear();
    for (const MessageRequest& r : dialogs.messages)
        shown += r.text + QStringLiteral("\n---\n");
    QVERIFY2(dialogs.messages.size() == 2, qPrintable(shown));
    QCOMPARE(ReadAll(roomy.filePath("take.kvd")), takeKvd);
    WavInfo saved;
    QVERIFY2(readWavFile(roomy.filePath("take.wav"), saved, err), qPrintable(err));
    QCOMPARE(saved.dataSize, info.dataSize);
}

QTEST_MAIN(FullDiskE2ETest)
#include "full_disk_e2e_test.moc"
#include "support/WindowParts.h"
