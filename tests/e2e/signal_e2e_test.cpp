// Termination signals end the program as Exit does. The program itself, started in a
// program folder of its own, writes both its files on SIGTERM, SIGINT and SIGHUP; a
// second signal while it closes ends it at once. In the test process, with the real
// simulator and sound (the test script's PulseAudio server): a signal during a
// recording stops it and leaves the take whole: its sound file readable, its data file
// holding every record, "Save As" still offered. The program itself, recording from the
// simulator (--device, --record) when the signal comes: both files written, the take
// left whole and marked, offered by the next start (a signal while the offer is open
// keeps it), and the offered pair saves and loads.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include "support/LoopDriver.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/QuitSignals.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/TakeRecovery.h"
#include "settings/IniSettings.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "support/StoredValues.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The session a program folder starts with: demo mode, gain 7, the remote sensor, so
// that the rewritten file is not the defaults.
SessionState StartSession(const QString& dir)
{
    SessionState s;
    s.App_Dir = dir;
    kvtest::SetSessionDefaults(s);
    s.Port_Setting = 0;
    s.Gain = 7;
    s.Sensor_Remote = true;
    return s;
}

}  // namespace

class SignalE2ETest : public QObject {
    Q_OBJECT
private slots:
    void signalWritesBothFiles_data();
    void signalWritesBothFiles();
    void secondSignalEndsAtOnce();
    void signalDuringRetryCancelKeepsRememberedPort_data();
    void signalDuringRetryCancelKeepsRememberedPort();
    void signalDuringRecordingKeepsTheTake_data();
    void signalDuringRecordingKeepsTheTake();
    void signalLeavesTheRecordingRecoverable_data();
    void signalLeavesTheRecordingRecoverable();
};

namespace {

// The program copied into a folder of its own (its files live beside it), started
// offscreen.
struct Program {
    QTemporaryDir dir;
    QProcess proc;
    QByteArray expectedCfg;
    QByteArray expectedIni;

    bool start(int16_t port = 0, const QStringList& args = {})
    {
        const QString exe = dir.filePath("Kelvane3");
        if (!QFile::copy(QDir(kvtest::BinDir()).filePath("Kelvane3"), exe))
            return false;
        QFile::copy(QDir(kvtest::BinDir()).filePath("22KHz_sample.wav"), dir.filePath("22KHz_sample.wav"));
        SessionState s = StartSession(dir.path());
        s.Port_Setting = port;
        {
            QFile cfg(Session_File_Path(dir.path()));
            if (!cfg.open(QIODevice::WriteOnly) || cfg.write(Format_Session(s)) <= 0)
                return false;
        }
        // The file as an exit writes it again, and as old as can be: a rewrite shows.
        expectedCfg = Format_Session(s);
        QFile old(Session_File_Path(dir.path()));
        old.open(QIODevice::ReadWrite);
        old.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
        old.close();
        // The settings file does not exist yet: the exit writes the values in force.
        QTemporaryDir ref;
        SessionState r = s;
        r.Ini_File = ref.filePath("ra3.ini");
        Write_Settings(r);
        expectedIni = ReadFile(r.Ini_File);
        if (expectedIni.isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.setProgram(exe);
        proc.setArguments(args);
        proc.start();
        return proc.waitForStarted(5000);
    }
    QString cfgPath() const { return Session_File_Path(dir.path()); }
    QString iniPath() const { return dir.filePath("ra3.ini"); }
};

}  // namespace

void SignalE2ETest::signalWritesBothFiles_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void SignalE2ETest::signalWritesBothFiles()
{
    QFETCH(int, sig);
    Program p;
    QVERIFY(p.start());
    // Into its loop (the splash holds about a second).
    QTest::qWait(3000);
    QCOMPARE(p.proc.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(p.iniPath()));
    QElapsedTimer t;
    t.start();
    ::kill(static_cast<pid_t>(p.proc.processId()), sig);
    QVERIFY(p.proc.waitForFinished(10000));
    qInfo("signal %d: ended after %lld ms, exit code %d", sig, t.elapsed(), p.proc.exitCode());
    QCOMPARE(p.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.proc.exitCode(), 0);
    QCOMPARE(ReadFile(p.cfgPath()), p.expectedCfg);
    QVERIFY(QFileInfo(p.cfgPath()).lastModified().date().year() > 2001);
    QCOMPARE(ReadFile(p.iniPath()), p.expectedIni);
}

// No port answers: the start-up search has tried the ports there, one after another,
// and asks Retry or Cancel. A termination signal while the box is open ends the program
// as Exit does, and the session file keeps the port it remembered, not the last one the
// search tried.
void SignalE2ETest::signalDuringRetryCancelKeepsRememberedPort_data()
{
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QList<int>>("mutePorts");  // ports whose device never answers "V"
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("handshakes");       // version requests before the box
    QTest::newRow("remembered port not there") << 3 << QList<int>{1} << QStringList{} << 1;
    QTest::newRow("remembered port mute, another after it") << 1 << QList<int>{1, 5} << QStringList{} << 3;
    QTest::newRow("a port given for this run") << 3 << QList<int>{1, 5} << QStringList{"--port", "1"} << 3;
}

void SignalE2ETest::signalDuringRetryCancelKeepsRememberedPort()
{
    QFETCH(int, remembered);
    QFETCH(QList<int>, mutePorts);
    QFETCH(QStringList, args);
    QFETCH(int, handshakes);
    Program p;
    // One instrument that answers the version request with a line that is none.
    SimProcess sim(p.dir.path());
    QVERIFY(sim.start({"--version-line", "no instrument here"}));
    {
        QFile map(p.dir.filePath("ports.map"));
        QVERIFY(map.open(QIODevice::WriteOnly));
        for (int port : mutePorts)
            map.write(QStringLiteral("%1=%2\n").arg(port).arg(sim.linkPath()).toUtf8());
    }
    QVERIFY(p.start(int16_t(remembered), args));
    auto asked = [&] { return int(sim.commands().count(QStringLiteral("V\\r"))); };
    QElapsedTimer t;
    t.start();
    while (asked() < handshakes && t.elapsed() < 60000 && p.proc.state() == QProcess::Running)
        QTest::qWait(100);
    QCOMPARE(asked(), handshakes);
    // The last version wait (0.7 s) ends, and the Retry/Cancel box opens and stays.
    QTest::qWait(2500);
    QCOMPARE(p.proc.state(), QProcess::Running);
    QCOMPARE(asked(), handshakes);
    ::kill(static_cast<pid_t>(p.proc.processId()), SIGTERM);
    QVERIFY(p.proc.waitForFinished(10000));
    QCOMPARE(p.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.proc.exitCode(), 0);
    const StoredSession saved = Load_Config(p.dir.path());
    QCOMPARE(int(saved.port), remembered);
    QCOMPARE(ReadFile(p.cfgPath()), p.expectedCfg);
}

void SignalE2ETest::secondSignalEndsAtOnce()
{
    Program p;
    QVERIFY(p.start());
    QTest::qWait(3000);
    QCOMPARE(p.proc.state(), QProcess::Running);
    const pid_t pid = static_cast<pid_t>(p.proc.processId());
    QElapsedTimer t;
    t.start();
    // Two different signals, so that the system cannot merge them into one.
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGHUP);
    QVERIFY(p.proc.waitForFinished(10000));
    qInfo("two signals: ended after %lld ms, exit code %d", t.elapsed(), p.proc.exitCode());
    // The second signal arrived while the first was being handled: the process ended
    // from the signal handler, with the shell's code for that signal. Which of the two
    // counts as second depends on timing: two signals pending at once are handed over
    // lowest number first (SIGHUP before SIGTERM). An orderly exit would give 0.
    const int code = p.proc.exitCode();
    QVERIFY2(code == 128 + SIGHUP || code == 128 + SIGTERM, qPrintable(QString::number(code)));
}

void SignalE2ETest::signalDuringRecordingKeepsTheTake_data()
{
    signalWritesBothFiles_data();
}

void SignalE2ETest::signalDuringRecordingKeepsTheTake()
{
    QFETCH(int, sig);
    QTemporaryDir dir;
    SimProcess sim(dir.path());
    QVERIFY(sim.start({"--scenario", "ramp", "--value", "1000", "--version-line", "V,KV3A12,1.2,3.04"}));
    QVERIFY(sim.mapAsPort(1));
    SessionState start;
    start.App_Dir = dir.path();
    kvtest::SetSessionDefaults(start);
    start.Port_Setting = 1;
    {
        QFile cfg(Session_File_Path(dir.path()));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(Format_Session(start));
    }
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("22KHz_sample.wav"), dir.filePath("22KHz_sample.wav")));
    SystemClock clock;
    ScriptedDialogs dialogs;
    QtCommControl comm(dir.path());
    frmMain w(Services{clock, dialogs, comm, dir.path()});
    QuitSignals signals_;
    QVERIFY(signals_.installed());
    connect(&signals_, &QuitSignals::quitRequested, &w, [&w](int s) { w.Signal_Quit(s); });
    kvtest::Load(w);
    w.Prepare_Loop();
    QCOMPARE(w.State().Comm_Port, 1);
    QFile::remove(dir.filePath("ra3.ini"));

    auto run = [&](double seconds) {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end && !w.State().Quit_Flag)
            kvtest::Pass(w);
    };
    run(0.5);
    kvtest::Child<kv::SoundControl>(w, "MMControl1")->pressRecord();
    QVERIFY(w.State().Recording());
    run(3.0);
    ::raise(sig);
    run(2.0);
    QVERIFY(w.State().Quit_Flag);
    QVERIFY(!w.State().Recording());
    QVERIFY(dialogs.messages.empty());

    // Both files, as Exit writes them.
    QVERIFY(QFileInfo::exists(dir.filePath("ra3.ini")));
    SessionState back;
    back.App_Dir = dir.path();
    QVERIFY(kvtest::LoadConfig(back));
    QCOMPARE(back.Port_Setting, int16_t(1));
    QCOMPARE(ReadFile(Session_File_Path(dir.path())), Format_Session(w.State()));

    // The take: a readable sound of about the recording's length and every reading
    // recorded, stamped within it; Save As still offered.
    WavInfo wav;
    QString why;
    QVERIFY2(readWavFile(kvtest::Child<kv::SoundControl>(w, "MMControl1")->workingFile(), wav, why), qPrintable(why));
    const qint64 soundMs = wav.lengthMs();
    QVERIFY2(soundMs >= 2500 && soundMs <= 4600, qPrintable(QString::number(soundMs)));
    const QByteArray data = ReadFile(w.State().Tmp_File);
    const int records = data.size() / kRecordLength - 1;
    QCOMPARE(data.size() % kRecordLength, 0);
    QVERIFY2(records >= 120, qPrintable(QString::number(records)));
    // Every reading decoded went in, in order: a run of what the simulator sent.
    const QList<int> sent = sim.sent();
    const int first = sent.indexOf(DecodeRecord(data.constData() + kRecordLength).Rec_Reading);
    QVERIFY(first >= 0 && first + records <= sent.size());
    for (int i = 1; i <= records; ++i)
        QCOMPARE(DecodeRecord(data.constData() + i * kRecordLength).Rec_Reading, sent[first + i - 1]);
    const DataRecord last = DecodeRecord(data.constData() + records * kRecordLength);
    QVERIFY(last.Rec_Time <= soundMs + 50);
    QVERIFY(kvtest::Child<QPushButton>(w, "cmdSaveAs")->isEnabled());
    qInfo("signal %d during a recording: %d records, sound %lld ms", sig, records, soundMs);
}

namespace {


bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The records of a data file after its header record; empty with `why` when the file
// does not hold whole records.
std::vector<DataRecord> WholeRecords(const QString& path, QString& why)
{
    const QByteArray data = ReadFile(path);
    if (data.size() < kRecordLength || data.size() % kRecordLength != 0) {
        why = QString("%1 bytes: not whole %2-byte records").arg(data.size()).arg(kRecordLength);
        return {};
    }
    std::vector<DataRecord> out;
    for (int at = kRecordLength; at < data.size(); at += kRecordLength)
        out.push_back(DecodeRecord(data.constData() + at));
    return out;
}

}  // namespace

void SignalE2ETest::signalLeavesTheRecordingRecoverable_data()
{
    signalWritesBothFiles_data();
}

void SignalE2ETest::signalLeavesTheRecordingRecoverable()
{
    QFETCH(int, sig);
    QTemporaryDir dir;
    const QString folder = dir.path();
    SimProcess sim(folder);
    QVERIFY(sim.start({"--scenario", "ramp", "--value", "1000", "--rate", "50", "--version-line",
                       "V,KV3A12,1.2,3.04"}));
    QVERIFY(sim.mapAsPort(1));
    QVERIFY(kvtest::PrepareProgramFolder(folder, 1));
    const QString exe = QDir(folder).filePath("Kelvane3");
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("Kelvane3"), exe));
    // What Exit writes for this folder's session (the port, gain and sensor of the run).
    SessionState start;
    start.App_Dir = folder;
    kvtest::SetSessionDefaults(start);
    start.Port_Setting = 1;
    const QByteArray expectedCfg = Format_Session(start);
    QByteArray expectedIni;
    {
        QTemporaryDir ref;
        SessionState r = start;
        r.Ini_File = ref.filePath("ra3.ini");
        Write_Settings(r);
        expectedIni = ReadFile(r.Ini_File);
    }
    QVERIFY(!expectedIni.isEmpty());
    QCOMPARE(ReadFile(Session_File_Path(folder)), expectedCfg);
    {
        // As old as can be: a rewrite shows.
        QFile old(Session_File_Path(folder));
        QVERIFY(old.open(QIODevice::ReadWrite));
        old.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
    }
    QFile::remove(QDir(folder).filePath("ports.map"));  // the device comes from the command line

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");

    // ---- Recording when the signal comes ----
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProgram(exe);
    first.setArguments({"--device", sim.linkPath(), "--record"});
    first.start();
    QVERIFY(first.waitForStarted(5000));
    QVERIFY2(WaitFor([&] { return TakeMarked(folder) || first.state() != QProcess::Running; }, 30000),
             "the recording did not start");
    QVERIFY(TakeMarked(folder));
    QTest::qWait(3000);
    QCOMPARE(first.state(), QProcess::Running);
    QElapsedTimer t;
    t.start();
    ::kill(static_cast<pid_t>(first.processId()), sig);
    QVERIFY(first.waitForFinished(10000));
    const qint64 endedIn = t.elapsed();
    const QByteArray firstOutput = first.readAllStandardError();
    QVERIFY2(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0, firstOutput.constData());

    // Both files, byte for byte as Exit writes them.
    QCOMPARE(ReadFile(Session_File_Path(folder)), expectedCfg);
    QVERIFY(QFileInfo(Session_File_Path(folder)).lastModified().date().year() > 2001);
    QCOMPARE(ReadFile(QDir(folder).filePath("ra3.ini")), expectedIni);

    // The take, stopped as Stop stops it and still marked unsaved: a sound file with a
    // valid header of about the recording's length, whole records stamped in order
    // within it.
    QVERIFY(TakeMarked(folder));
    const QString wavPath = QDir(folder).filePath("tmp_record.wav");
    const QString kvdPath = QDir(folder).filePath("tmp.kvd");
    WavInfo wav;
    QString why;
    QVERIFY2(readWavFile(wavPath, wav, why), qPrintable(why));
    QCOMPARE(wav.dataOffset + wav.dataSize, QFileInfo(wavPath).size());
    const qint64 soundMs = wav.lengthMs();
    QVERIFY2(soundMs >= 2500 && soundMs <= 6000, qPrintable(QString::number(soundMs)));
    std::vector<DataRecord> recs = WholeRecords(kvdPath, why);
    QVERIFY2(!recs.empty(), qPrintable(why));
    QVERIFY2(recs.size() >= 100, qPrintable(QString::number(recs.size())));
    for (size_t i = 1; i < recs.size(); ++i)
        QVERIFY2(recs[i].Rec_Time >= recs[i - 1].Rec_Time, qPrintable(QString("record %1 falls").arg(i + 2)));
    QVERIFY(recs.back().Rec_Time <= soundMs + 50);
    const QList<int> sent = sim.sent();
    const int from = sent.indexOf(recs.front().Rec_Reading);
    QVERIFY(from >= 0 && from + int(recs.size()) <= sent.size());
    for (size_t i = 0; i < recs.size(); ++i)
        QCOMPARE(recs[i].Rec_Reading, sent[from + int(i)]);
    const QByteArray kvdAtExit = ReadFile(kvdPath);

    // ---- The next start offers the take; a signal while the offer is open keeps it ----
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProgram(exe);
    second.setArguments({"--demo"});
    second.start();
    QVERIFY(second.waitForStarted(5000));
    const QString offer = kvtest::WaitForLine(second, "Kelvane 3: an unsaved recording was found", 30000);
    QVERIFY(!offer.isEmpty());
    ::kill(static_cast<pid_t>(second.processId()), sig);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(TakeMarked(folder));
    QCOMPARE(ReadFile(kvdPath), kvdAtExit);
    QVERIFY2(readWavFile(wavPath, wav, why), qPrintable(why));

    // ---- Answered with "Save": the saved pair loads ----
    SystemClock clock;
    ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(MsgResult::Save);
    dialogs.fileAnswers.push_back(QDir(folder).filePath("kept.wav"));
    auto comm = std::make_unique<QtCommControl>(folder);
    auto w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, folder});
    kvtest::WindowPeer::state(*w).Port_Once = 0;  // demo mode, as --demo starts it
    kvtest::Load(*w);
    w->Prepare_Loop();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(dialogs.messages[0].buttons, MsgButtons::SaveDiscard);
    QVERIFY(!TakeMarked(folder));
    QCOMPARE(ReadFile(QDir(folder).filePath("kept.kvd")), kvdAtExit);
    dialogs.fileAnswers.push_back(QDir(folder).filePath("kept.kvd"));
    kvtest::Child<QPushButton>(*w, "cmdLoadKVFile")->click();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(kvtest::Child<QLabel>(*w, "lblLoadedFile")->text(), QString("kept"));
    QCOMPARE(kvtest::Child<kv::SoundControl>(*w, "MMControl1")->length(), soundMs);
    w->Close_Files();
    qInfo("signal %d while recording: ended after %lld ms; take %lld ms of sound, %zu readings (last stamped %d ms); "
          "offered at the next start, kept through a signal there, saved and loaded",
          sig, endedIn, soundMs, recs.size(), recs.back().Rec_Time);
}

QTEST_MAIN(SignalE2ETest)
#include "signal_e2e_test.moc"
#include "support/WindowParts.h"
