// The take and the loaded pair kept apart, end to end: the instrument simulator on a
// pseudo-terminal, the sound through Qt Multimedia on a private PulseAudio server (the
// test script starts it), real files in a temporary program folder. Load during a
// recording, Save As after playing another pair, names of every kind, a pair with
// upper-case extensions, Stop during a huge file whose stamps are all 0, and the
// message when the template sound file is missing.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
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
#include "shell/StatusLine.h"
#include "recording/recording_test_util.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

// The program in a temporary folder, linked to the simulator as port 1 and streaming a ramp at 50
// readings/s, with counters the tests read: records handed to the player and the slowest single
// loop pass.
struct App {
    QTemporaryDir dir;
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    SimProcess sim{dir.path()};
    // Raised by the player's fed hook set in setUp; tests zero it before Play and then wait for it
    // to grow, so only readings fed by that playback count.
    int fedCount = 0;
    // The largest time one kvtest::Pass took inside run; stopDuringHugeFileAnswersQuickly resets
    // it to measure only the catch-up.
    double longestPass = 0;  // seconds

    QString path(const QString& name) const { return dir.filePath(name); }

    // Members are destroyed in reverse order (sim, w, comm, dialogs, clock, then the folder last),
    // so the files are closed and queued deletions done while the window and folder still exist.
    ~App()
    {
        // The sound devices are let go of before the window goes.
        if (w)
            w->Close_Files();
        // Deletes at once the objects queued for deferred deletion, before the members they may
        // refer to are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns false at the first step that fails; it succeeds only when the window resolved its
    // port to the simulator's port 1.
    bool setUp()
    {
        if (!sim.start({"--start-streaming", "--scenario", "ramp", "--value", "1000", "--rate", "50"})
                || !sim.mapAsPort(1))
            return false;
        if (!kvtest::PrepareProgramFolder(dir.path()))
            return false;
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        // Counts every record the player feeds; the arguments are ignored.
        kvtest::WindowPeer::player(*w)->fed = [this](int32_t, const DataRecord&, int32_t) { ++fedCount; };
        kvtest::Load(*w);
        w->Prepare_Loop();
        // The readings that came while the window started are taken in first.
        run(0.5);
        return w->State().Port_Resolved && w->State().Comm_Port == 1;
    }

    // Runs loop passes until `seconds` have gone by on the monotonic clock; `until`, if given, is
    // checked after each pass, and the result is true as soon as it holds, false if time runs out
    // first.
    bool run(double seconds, const std::function<bool()>& until = {})
    {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            const double t0 = clock.monotonic();
            kvtest::Pass(*w);
            longestPass = std::max(longestPass, clock.monotonic() - t0);
            if (until && until())
                return true;
        }
        return false;
    }

    // Looked up by object name on every call rather than kept.
    SoundControl* mm() const { return kvtest::Child<kv::SoundControl>(*w, "MMControl1"); }
    RecordingSession& session() const { return *kvtest::WindowPeer::session(*w); }

    // Records for `seconds` and stops; the take stays unsaved.
    void record(double seconds)
    {
        mm()->pressRecord();
        run(seconds);
        mm()->pressStop();
        run(0.2);
    }

    // The chosen path is queued as the next file dialog answer before the button is clicked;
    // success means no message box was shown, judged by the message count staying the same.
    bool load(const QString& chosen)
    {
        const size_t shown = dialogs.messages.size();
        dialogs.fileAnswers.push_back(chosen);
        kvtest::Child<QPushButton>(*w, "cmdLoadKVFile")->click();
        return dialogs.messages.size() == shown;
    }

    bool saveAs(const QString& chosen)
    {
        const size_t shown = dialogs.messages.size();
        dialogs.fileAnswers.push_back(chosen);
        kvtest::Child<QPushButton>(*w, "cmdSaveAs")->click();
        return dialogs.messages.size() == shown;
    }
};

// -1 when the file cannot be read as WAV, so a comparison against a positive length fails.
qint64 WavMs(const QString& path)
{
    WavInfo info;
    QString err;
    return readWavFile(path, info, err) ? info.lengthMs() : -1;
}

// The samples of a WAV file, without its header.
QByteArray WavSamples(const QString& path)
{
    WavInfo info;
    QString err;
    if (!readWavFile(path, info, err))
        return {};
    // Only the data chunk is kept, so two files with different headers but the same sound compare
    // equal.
    return kvtest::readAll(path).mid(int(info.dataOffset), int(info.dataSize));
}

// The first record-length block of a data file is a header, not a reading: a file of 101 blocks
// holds 100 records.
int Records(const QString& kvd)
{
    return int(QFileInfo(kvd).size() / kRecordLength) - 1;
}

}  // namespace

class TakeE2ETest : public QObject {
    Q_OBJECT
private slots:
    void loadDuringRecordingLeavesLoadedFileIntact();
    void saveAsAfterPlayingAnotherPairSavesTheTake();
    void namesSaveAndLoad_data();
    void namesSaveAndLoad();
    void upperCasePairLoadsAndPlays();
    void stopDuringHugeFileAnswersQuickly();
    void missingTemplateIsNamed();
};

// Loading a pair mid-recording stops the recording and keeps its take unsaved; a later Save As
// writes the take, and the loaded data file stays byte for byte as it was.
void TakeE2ETest::loadDuringRecordingLeavesLoadedFileIntact()
{
    App a;
    QVERIFY(a.setUp());
    kvtest::writeSilence(a.path("mine.wav"), 2000);
    kvtest::writeDataFile(a.path("mine.kvd"), kvtest::evenRecords(2000));
    const QByteArray mine = kvtest::readAll(a.path("mine.kvd"));

    a.mm()->pressRecord();
    a.run(2.0);
    QCOMPARE(a.session().phase(), RecordingSession::Phase::Recording);
    QVERIFY(a.load(a.path("mine.kvd")));
    // The recording stopped, its take kept; the pair is loaded.
    QVERIFY(!a.w->State().Recording());
    QCOMPARE(a.session().phase(), RecordingSession::Phase::TakeUnsaved);
    QCOMPARE(a.session().loadedPair().kvd, a.path("mine.kvd"));
    QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("mine"));
    QVERIFY(kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->isEnabled());
    // The take must stop growing once the recording stopped, although the simulator keeps sending.
    const int takeRecords = Records(a.w->State().Tmp_File);
    a.run(1.5);  // readings go on arriving
    QCOMPARE(Records(a.w->State().Tmp_File), takeRecords);

    QVERIFY(a.saveAs(a.path("take.wav")));
    QCOMPARE(kvtest::readAll(a.path("mine.kvd")), mine);
    QCOMPARE(kvtest::readAll(a.path("take.kvd")), kvtest::readAll(a.w->State().Tmp_File));
    // 2 s at 50 readings/s gives about 100 records; 80 to 120 leaves room for timing.
    QVERIFY2(takeRecords >= 80 && takeRecords <= 120, qPrintable(QString::number(takeRecords)));
    // The take's own sound, not the loaded pair's.
    const qint64 takeMs = WavMs(a.path("take.wav"));
    QVERIFY2(takeMs >= 1800, qPrintable(QString::number(takeMs)));
    // The saved sound is the recording's temporary sound, and not the loaded pair's silence.
    QCOMPARE(WavSamples(a.path("take.wav")), WavSamples(a.path("tmp_record.wav")));
    QVERIFY(WavSamples(a.path("take.wav")) != WavSamples(a.path("mine.wav")));
    QCOMPARE(a.session().phase(), RecordingSession::Phase::Idle);
    qInfo("take: %d readings, %lld ms of sound; the loaded data file unchanged (%d bytes)", takeRecords, takeMs,
          int(mine.size()));
}

// Playing a loaded pair after a take must not replace the take: Save As still writes the take's
// sound and data.
void TakeE2ETest::saveAsAfterPlayingAnotherPairSavesTheTake()
{
    App a;
    QVERIFY(a.setUp());
    kvtest::writeSilence(a.path("other.wav"), 1200);
    kvtest::writeDataFile(a.path("other.kvd"), kvtest::evenRecords(1200));

    a.record(2.5);
    QCOMPARE(a.session().phase(), RecordingSession::Phase::TakeUnsaved);
    const QByteArray takeSound = WavSamples(a.path("tmp_record.wav"));
    const QByteArray takeData = kvtest::readAll(a.w->State().Tmp_File);
    QVERIFY(!takeSound.isEmpty());

    // Chosen by its WAV file; the data file beside it is loaded with it.
    QVERIFY(a.load(a.path("other.wav")));
    a.fedCount = 0;
    a.mm()->pressPlay();
    QCOMPARE(a.session().phase(), RecordingSession::Phase::Playing);
    // Waits for playback to end by itself, having fed at least one record, then the session falls
    // back to the unsaved take.
    QVERIFY(a.run(5.0, [&] { return a.mm()->mode() == SoundControl::ModeStopped && a.fedCount > 0; }));
    a.run(0.3);
    QVERIFY(a.fedCount > 0);
    QCOMPARE(a.session().phase(), RecordingSession::Phase::TakeUnsaved);

    QVERIFY(kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->isEnabled());
    // A name with a space in it.
    QVERIFY(a.saveAs(a.path("session 7.wav")));
    QCOMPARE(WavSamples(a.path("session 7.wav")), takeSound);
    QCOMPARE(kvtest::readAll(a.path("session 7.kvd")), takeData);
    qInfo("saved the take's %lld ms of sound, not the 1200 ms played last", WavMs(a.path("session 7.wav")));
}

// folder is relative to the temporary folder, empty meaning the folder itself; the last row nests
// a Cyrillic folder, 60 'é' and 60 'x' to make a long path.
void TakeE2ETest::namesSaveAndLoad_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("non-ASCII") << "" << QString::fromUtf8("Sitzung \u00fc 1");
    QTest::newRow("spaces") << "my takes" << "morning  session  ";
    QTest::newRow("quotes") << "" << QString::fromUtf8("it's the \"best\" one");
    QTest::newRow("long path, other scripts")
        << QString::fromUtf8("\u0421\u0435\u0430\u043d\u0441/") + QString(60, QChar(0x00e9)) + "/" + QString(60, 'x')
        << QString::fromUtf8("\u6e2c\u5b9a \u2014 \u00e9t\u00e9");
}

void TakeE2ETest::namesSaveAndLoad()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    App a;
    QVERIFY(a.setUp());
    if (!folder.isEmpty())
        QVERIFY(QDir(a.dir.path()).mkpath(folder));
    // The stem has no extension; Save As is given it and must add .wav and .kvd.
    const QString stem = a.path(folder.isEmpty() ? name : folder + "/" + name);
    a.record(1.0);
    QVERIFY(a.saveAs(stem));
    QVERIFY(QFileInfo::exists(stem + ".wav"));
    QVERIFY(QFileInfo::exists(stem + ".kvd"));
    QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), name);
    QCOMPARE(a.session().phase(), RecordingSession::Phase::Idle);
    // Played straight after saving, the take is called by its new name in the status line.
    a.mm()->pressPlay();
    // The trailing space makes sure the name is followed by the rest of the status text, not just
    // begun.
    const QString playing = QStringLiteral("Playing %1 ").arg(name);
    QVERIFY2(a.run(3.0, [&] { return kvtest::Child<kv::StatusLine>(*a.w, "statusLine")->sessionText().startsWith(playing); }),
             qPrintable(kvtest::Child<kv::StatusLine>(*a.w, "statusLine")->sessionText()));
    a.mm()->pressStop();

    QVERIFY(a.load(stem + ".kvd"));
    QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), name);
    // The slider's range is the sound's length in milliseconds.
    QCOMPARE(kvtest::Child<QSlider>(*a.w, "Slider1")->maximum(), int(WavMs(stem + ".wav")));
    a.fedCount = 0;
    a.mm()->pressPlay();
    QVERIFY(a.run(3.0, [&] { return a.fedCount >= 10; }));
    a.mm()->pressStop();
    // Nothing else lies beside the pair: no temporary or backup files.
    const QStringList beside = QDir(QFileInfo(stem).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : beside)
        QVERIFY2(!f.startsWith(".kvsave") && !f.endsWith(".old"), qPrintable(f));
}

// A saved pair renamed to upper-case extensions loads from either file, with UP.KVD found as the
// data partner.
void TakeE2ETest::upperCasePairLoadsAndPlays()
{
    App a;
    QVERIFY(a.setUp());
    a.record(1.5);
    QDir(a.dir.path()).mkdir("copied");
    QVERIFY(a.saveAs(a.path("copied/up")));
    QVERIFY(QFile::rename(a.path("copied/up.wav"), a.path("copied/UP.WAV")));
    QVERIFY(QFile::rename(a.path("copied/up.kvd"), a.path("copied/UP.KVD")));
    for (const char* chosen : {"copied/UP.WAV", "copied/UP.KVD"}) {
        QVERIFY2(a.load(a.path(chosen)), chosen);
        QCOMPARE(kvtest::Child<QLabel>(*a.w, "lblLoadedFile")->text(), QString("UP"));
        QCOMPARE(a.session().loadedPair().kvd, a.path("copied/UP.KVD"));
    }
    a.fedCount = 0;
    a.mm()->pressPlay();
    QVERIFY(a.run(3.0, [&] { return a.fedCount >= 20; }));
    a.mm()->pressStop();
}

// With every stamp 0, all 5 million records are due at once on Play; the loop must still stay
// responsive enough for Stop to be handled quickly.
void TakeE2ETest::stopDuringHugeFileAnswersQuickly()
{
    App a;
    QVERIFY(a.setUp());
    // 5 million records, all stamped 0, with 20 s of sound.
    constexpr int kRecords = 5000000;
    {
        QFile f(a.path("huge.kvd"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray block;
        // 10000 records whose readings run 30000 to 30999 ten times, each stamped 0.
        for (int i = 0; i < 10000; ++i)
            block += EncodeRecord({30000 + i % 1000, 0, kRecordType});
        // The header block comes first, then 500 copies of the block: 500 × 10000 = 5,000,000
        // records.
        QVERIFY(f.write(QByteArray(kRecordLength, '\0')) == kRecordLength);
        for (int i = 0; i < kRecords / 10000; ++i)
            QVERIFY(f.write(block) == block.size());
    }
    QVERIFY(kvtest::writeSilence(a.path("huge.wav"), 20000));
    QVERIFY(a.load(a.path("huge.kvd")));

    a.mm()->pressPlay();
    QVERIFY(a.w->State().Playback_Mode());
    a.longestPass = 0;
    // Well inside the catch-up: on the sound server's clock the feeder gets through
    // about two million records a second.
    a.run(0.5);
    QVERIFY(a.w->State().Playback_Mode());  // still catching up
    // How far the catch-up got in 0.5 s, for the log only.
    const int32_t reached = a.w->State().Play_Record;

    // The user presses Stop: measured from the moment the press is due to the moment
    // the Stop handler runs.
    QElapsedTimer sinceDue;
    // Stays -1 until the Stop handler runs, which ends the wait below.
    qint64 answeredMs = -1;
    // The handler's delay is measured from when the posted press starts, not from when it was
    // queued.
    QObject::connect(a.mm(), &SoundControl::StopClick, a.w.get(), [&](bool&) { answeredMs = sinceDue.elapsed(); });
    // The press is posted through the event loop, so it is handled during a loop pass like a real
    // click rather than called straight away.
    QTimer::singleShot(0, a.w.get(), [&] {
        sinceDue.start();
        a.mm()->pressStop();
    });
    const double pressed = a.clock.monotonic();
    QVERIFY(a.run(2.0, [&] { return answeredMs >= 0; }));
    const double answered = a.clock.monotonic() - pressed;
    QVERIFY(!a.w->State().Playback_Mode());
    QCOMPARE(a.mm()->mode(), int(SoundControl::ModeStopped));
    qInfo("Stop answered %.1f ms after it was posted (handler %lld ms after it was due); longest loop pass "
          "while catching up %.1f ms; %d records caught up on in 0.5 s",
          answered * 1000, answeredMs, a.longestPass * 1000, reached);
    // Both the answer to Stop and every pass during the catch-up must take under 100 ms.
    QVERIFY2(answered < 0.1, qPrintable(QString::number(answered * 1000)));
    QVERIFY2(a.longestPass < 0.1, qPrintable(QString::number(a.longestPass * 1000)));
}

// Without the template sound file, Record first asks about the unsaved take, then names the
// missing file and does not record; the last take is left as it was.
void TakeE2ETest::missingTemplateIsNamed()
{
    App a;
    QVERIFY(a.setUp());
    a.record(1.0);
    const QByteArray takeData = kvtest::readAll(a.w->State().Tmp_File);
    const QByteArray takeSound = kvtest::readAll(a.path("tmp_record.wav"));
    QVERIFY(QFile::remove(a.path("22KHz_sample.wav")));

    // Record asks about the unsaved take first; Discard lets the Record go on.
    a.dialogs.messageAnswers = {MsgResult::Discard};
    a.mm()->pressRecord();
    QVERIFY(!a.w->State().Recording());
    // Two messages: the Save/Discard/Cancel question, then the missing-template message.
    QCOMPARE(a.dialogs.messages.size(), size_t(2));
    QCOMPARE(a.dialogs.messages[0].buttons, MsgButtons::SaveDiscardCancel);
    const MessageRequest& m = a.dialogs.messages[1];
    // The path appears with the platform's own separators.
    QVERIFY2(m.text.contains(QDir::toNativeSeparators(a.path("22KHz_sample.wav"))), qPrintable(m.text));
    QVERIFY2(m.text.contains("missing"), qPrintable(m.text));
    QCOMPARE(m.icon, MsgIcon::Exclamation);
    // The last take is untouched and can still be saved.
    QCOMPARE(kvtest::readAll(a.w->State().Tmp_File), takeData);
    QCOMPARE(kvtest::readAll(a.path("tmp_record.wav")), takeSound);
    QCOMPARE(a.session().phase(), RecordingSession::Phase::TakeUnsaved);
    qInfo("message: %s", qPrintable(m.text));
}

QTEST_MAIN(TakeE2ETest)
#include "take_e2e_test.moc"
#include "support/WindowParts.h"
