// The sound control without any sound device: the file's timeline runs on the clock,
// recordings are silence of the right length. Button notifications come in the order
// the recording and playback handlers rely on.
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/SoundControl.h"
#include "platform/sound_test_util.h"

using kv::SoundControl;

// Each test function gets a fresh temporary folder and two-second tone from init, so no test sees
// files or control state left by another; every control is built with the same two arguments and
// then driven only through its properties, commands and button presses.
class SoundControlTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function, including once per data row of commandErrors,
    // so twoSeconds_ always names an unused 2000 ms file.
    void init();
    void commandErrors_data();
    void commandErrors();
    void playButtonOrderAndTimeline();
    void cancelledClickDoesNothing();
    void disabledButtonDoesNothing();
    void seekThenPlayStartsThere();
    void stopFreezesPosition();
    void recordStopSave();
    void saveFailures();

private:
    // Sets every open property explicitly before Open, so a test that reopens a control (as the
    // Record handler below does) starts from known settings; a failed Open fails the test with the
    // control's own message.
    void openFile(SoundControl& c, const QString& path);
    // Replaced in init, which deletes the previous test's folder and everything written into it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString twoSeconds_;
};

void SoundControlTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    twoSeconds_ = dir_->filePath("two.wav");
    QVERIFY(kvtest::writeTone(twoSeconds_, 2000));
}

void SoundControlTest::openFile(SoundControl& c, const QString& path) {
    c.setNotify(false);
    c.setWait(true);
    c.setShareable(false);
    c.setDeviceType("WaveAudio");
    c.setRecordMode(1);
    c.setTimeFormat(0);
    c.setFileName(path);
    c.setCommand("Open");
    QVERIFY2(c.error() == SoundControl::NoError, qPrintable(c.errorMessage()));
}

void SoundControlTest::commandErrors_data() {
    // With an empty file the path stays missing.wav, which is never created; any other text is
    // written as the whole content of garbage.wav.
    QTest::addColumn<QString>("file");      // "" none, "two" the good file, else raw content
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    QTest::newRow("open good") << "two" << "WaveAudio" << "Open" << int(SoundControl::NoError)
                               << int(SoundControl::ModeStopped);
    QTest::newRow("open missing") << "" << "WaveAudio" << "Open" << int(SoundControl::ErrFileNotFound)
                                  << int(SoundControl::ModeNotOpen);
    QTest::newRow("open garbage") << "this is no sound" << "WaveAudio" << "Open" << int(SoundControl::ErrBadFile)
                                  << int(SoundControl::ModeNotOpen);
    QTest::newRow("open other device") << "two" << "CDAudio" << "Open" << int(SoundControl::ErrDeviceType)
                                       << int(SoundControl::ModeNotOpen);
    // Play and Record on a control that was never opened must fail without opening it, so the mode
    // stays not-open.
    QTest::newRow("play unopened") << "two" << "WaveAudio" << "Play" << int(SoundControl::ErrNotOpen)
                                   << int(SoundControl::ModeNotOpen);
    QTest::newRow("record unopened") << "two" << "WaveAudio" << "Record" << int(SoundControl::ErrNotOpen)
                                     << int(SoundControl::ModeNotOpen);
    QTest::newRow("unknown command") << "two" << "WaveAudio" << "Eject" << int(SoundControl::ErrUnknownCommand)
                                     << int(SoundControl::ModeNotOpen);
}

void SoundControlTest::commandErrors() {
    QFETCH(QString, file);
    QFETCH(QString, device);
    QFETCH(QString, command);
    QFETCH(int, error);
    QFETCH(int, mode);
    SoundControl c(nullptr, false);
    QString path = dir_->filePath("missing.wav");
    if (file == "two") {
        path = twoSeconds_;
    } else if (!file.isEmpty()) {
        path = dir_->filePath("garbage.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.toUtf8());
    }
    c.setDeviceType(device);
    c.setFileName(path);
    c.setCommand(command);
    QCOMPARE(c.error(), error);
    // An error message is expected exactly when the error code is nonzero.
    QCOMPARE(c.errorMessage().isEmpty(), error == 0);
    QCOMPARE(c.mode(), mode);
    // Length is only meaningful once opened; 2000 is the tone written in init.
    if (mode == SoundControl::ModeStopped) QCOMPARE(c.length(), 2000);
}

void SoundControlTest::playButtonOrderAndTimeline() {
    SoundControl c(nullptr, false);
    openFile(c, twoSeconds_);
    QStringList events;
    int statusUpdates = 0;
    // Each handler records the mode at the moment its signal fires: PlayClick comes before the
    // mode changes and PlayCompleted after it, so the two numbers differ.
    connect(&c, &SoundControl::PlayClick, this, [&](bool&) { events << QString("click:%1").arg(c.mode()); });
    connect(&c, &SoundControl::PlayCompleted, this,
            [&](int err) { events << QString("completed:%1:%2").arg(err).arg(c.mode()); });
    connect(&c, &SoundControl::StatusUpdate, this, [&] { ++statusUpdates; });

    QElapsedTimer wall;
    wall.start();
    c.pressPlay();
    QCOMPARE(events, (QStringList{"click:525", "completed:0:526"}));
    // With no device the position comes from the clock, which the checks below compare against the
    // wall timer.
    QVERIFY(!c.onDevice());

    // The position follows real time and never goes back.
    qint32 last = c.position();
    QVERIFY(last < 1000);
    QTest::qWait(400);
    const qint32 mid = c.position();
    QVERIFY2(mid > 200, qPrintable(QString::number(mid)));
    // The clock-driven position may not run ahead of real time; 5 ms covers the gap between
    // starting the timer and pressing Play.
    QVERIFY(mid <= wall.elapsed() + 5);
    QCOMPARE(c.mode(), int(SoundControl::ModePlaying));
    // The 10 s bound makes a control that never stops fail the test instead of hanging it.
    while (c.mode() == SoundControl::ModePlaying && wall.elapsed() < 10000) {
        const qint32 p = c.position();
        QVERIFY(p >= last);
        last = p;
        QTest::qWait(50);
    }
    // At the end: stopped, position left at the end, never before the sound's length.
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
    QCOMPARE(c.position(), 2000);
    // A 2000 ms sound must take real time to play out; 10 ms slack allows for the timer started
    // just before Play.
    QVERIFY(wall.elapsed() >= 1990);
    // About two seconds of playing should bring several status updates; at least five are
    // required.
    QVERIFY(statusUpdates >= 5);
    // After stopping at the end, the position must stay at the length rather than wrap or move on.
    QTest::qWait(150);
    QCOMPARE(c.position(), 2000);
}

void SoundControlTest::cancelledClickDoesNothing() {
    SoundControl c(nullptr, false);
    openFile(c, twoSeconds_);
    QSignalSpy completed(&c, &SoundControl::PlayCompleted);
    // Setting the handler's flag cancels the press: no completion is sent and the control stays
    // stopped.
    connect(&c, &SoundControl::PlayClick, this, [](bool& cancel) { cancel = true; });
    c.pressPlay();
    QCOMPARE(completed.count(), 0);
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
}

void SoundControlTest::disabledButtonDoesNothing() {
    SoundControl c(nullptr, false);
    openFile(c, twoSeconds_);
    int clicks = 0;
    connect(&c, &SoundControl::PlayClick, this, [&](bool&) { ++clicks; });
    // A disabled button ignores presses entirely, not even sending the click, until it is enabled
    // again.
    c.setPlayEnabled(false);
    QVERIFY(!c.playButton()->isEnabled());
    c.pressPlay();
    QCOMPARE(clicks, 0);
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
    c.setPlayEnabled(true);
    c.pressPlay();
    QCOMPARE(clicks, 1);
    QCOMPARE(c.mode(), int(SoundControl::ModePlaying));
}

void SoundControlTest::seekThenPlayStartsThere() {
    SoundControl c(nullptr, false);
    openFile(c, twoSeconds_);
    c.setTo(1000);
    c.setCommand("Seek");
    QCOMPARE(c.position(), 1000);
    c.setCommand("Play");
    const qint32 start = c.position();
    // Reading the position a moment after Play may already show some progress, so only a 500 ms
    // window past the seek point is allowed.
    QVERIFY(start >= 1000 && start < 1500);
    QTRY_COMPARE_WITH_TIMEOUT(c.mode(), int(SoundControl::ModeStopped), 5000);
    QCOMPARE(c.position(), 2000);
    // Seeking past the end lands on the end; a seek while playing stops the sound.
    c.setTo(99999);
    c.setCommand("Seek");
    QCOMPARE(c.position(), 2000);
    c.setTo(0);
    c.setCommand("Seek");
    c.setCommand("Play");
    // Seeking while playing stops playback and leaves the position exactly where the seek put it.
    c.setTo(500);
    c.setCommand("Seek");
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
    QCOMPARE(c.position(), 500);
}

void SoundControlTest::stopFreezesPosition() {
    SoundControl c(nullptr, false);
    openFile(c, twoSeconds_);
    QStringList events;
    connect(&c, &SoundControl::StopClick, this, [&](bool&) { events << QString("click:%1").arg(c.mode()); });
    connect(&c, &SoundControl::StopCompleted, this,
            [&](int err) { events << QString("completed:%1:%2").arg(err).arg(c.mode()); });
    c.pressPlay();
    QTest::qWait(300);
    c.pressStop();
    // The mirror of the play order: StopClick sees the playing mode, StopCompleted the stopped
    // one.
    QCOMPARE(events, (QStringList{"click:526", "completed:0:525"}));
    const qint32 at = c.position();
    QVERIFY(at > 0 && at < 2000);
    QTest::qWait(200);
    QCOMPARE(c.position(), at);
}

void SoundControlTest::recordStopSave() {
    // The template beside the program is copied into the test folder, so the working
    // recording lands there too.
    const QString templ = dir_->filePath("22KHz_sample.wav");
    // KV_BIN_DIR must name the folder holding the template; the copy fails and the test stops if
    // it is unset or the file is absent.
    QVERIFY(QFile::copy(qEnvironmentVariable("KV_BIN_DIR") + "/22KHz_sample.wav", templ));
    SoundControl c(nullptr, false);
    c.setFileName(twoSeconds_);
    c.setCommand("Open");

    // As the program does: the Record-pressed handler re-opens the control on the template.
    QStringList events;
    // Close and re-open run inside the click handler, before recording begins, so the recording
    // takes the template's format and folder.
    connect(&c, &SoundControl::RecordClick, this, [&](bool&) {
        events << "click";
        c.setCommand("Close");
        openFile(c, templ);
    });
    connect(&c, &SoundControl::RecordCompleted, this,
            [&](int err) { events << QString("completed:%1:%2").arg(err).arg(c.mode()); });
    c.pressRecord();
    QCOMPARE(events, (QStringList{"click", "completed:0:527"}));
    // The working recording sits beside the template, which is why the template was first copied
    // into the test folder.
    QCOMPARE(c.workingFile(), dir_->filePath("tmp_record.wav"));

    // Mid-recording the working file is a valid WAV in the template's format.
    QTest::qWait(1100);
    // The mode is compared against stopped and playing only; after 1100 ms the recording must
    // still be running.
    QVERIFY(c.mode() != SoundControl::ModeStopped && c.mode() != SoundControl::ModePlaying);
    kv::WavInfo mid;
    QString err;
    QVERIFY2(kv::readWavFile(c.workingFile(), mid, err), qPrintable(err));
    QVERIFY(mid.format == (kv::WavFormat{22050, 1, 16}));
    // 400 ms is well under the 1100 ms waited, leaving room for data not yet written to the
    // working file.
    QVERIFY2(mid.lengthMs() >= 400, qPrintable(QString::number(mid.lengthMs())));

    c.setFileName(dir_->filePath("saved.wav"));
    c.setCommand("Save");
    // Saving is refused while recording; the control reports busy instead of writing saved.wav.
    QCOMPARE(c.error(), int(SoundControl::ErrBusy));

    c.pressStop();
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
    const qint32 recorded = c.length();
    QVERIFY2(recorded >= 1000 && recorded < 5000, qPrintable(QString::number(recorded)));
    // After stopping, the position is left at the end of what was recorded.
    QCOMPARE(c.position(), recorded);

    c.setCommand("Save");
    QVERIFY2(c.error() == 0, qPrintable(c.errorMessage()));
    kv::WavInfo saved;
    QVERIFY2(kv::readWavFile(dir_->filePath("saved.wav"), saved, err), qPrintable(err));
    QVERIFY(saved.format == (kv::WavFormat{22050, 1, 16}));
    QCOMPARE(saved.lengthMs(), qint64(recorded));
    const auto s = kvtest::samples16(dir_->filePath("saved.wav"), saved);
    // Without a device the recording is silence, so every 16-bit sample in the saved file is zero.
    QVERIFY(std::all_of(s.begin(), s.end(), [](qint16 v) { return v == 0; }));

    // The recording is now the control's sound: it plays for its own length.
    c.setTo(recorded - 100);
    c.setCommand("Seek");
    c.setCommand("Play");
    QCOMPARE(c.mode(), int(SoundControl::ModePlaying));
    QTRY_COMPARE_WITH_TIMEOUT(c.mode(), int(SoundControl::ModeStopped), 3000);
    QCOMPARE(c.position(), recorded);

    // A second recording starts afresh.
    c.pressRecord();
    QTest::qWait(200);
    c.pressStop();
    QVERIFY(c.length() < recorded);
}

void SoundControlTest::saveFailures() {
    SoundControl c(nullptr, false);
    c.setFileName(dir_->filePath("x.wav"));
    // Save with nothing opened fails as not-open, before the target path is considered.
    c.setCommand("Save");
    QCOMPARE(c.error(), int(SoundControl::ErrNotOpen));
    openFile(c, twoSeconds_);
    c.setFileName(dir_->filePath("no/such/folder/out.wav"));
    c.setCommand("Save");
    // A folder that does not exist gives a write error whose message names the target file.
    QCOMPARE(c.error(), int(SoundControl::ErrWrite));
    QVERIFY(c.errorMessage().contains("out.wav"));
    // Saving the opened sound elsewhere copies it.
    c.setFileName(dir_->filePath("copy.wav"));
    c.setCommand("Save");
    QCOMPARE(c.error(), 0);
    kv::WavInfo info;
    QString err;
    QVERIFY(kv::readWavFile(dir_->filePath("copy.wav"), info, err));
    QCOMPARE(info.lengthMs(), 2000);
}

QTEST_MAIN(SoundControlTest)
#include "sound_control_test.moc"
