// The sound control on a real sound server: playback on a null sink and recording from
// a 440 Hz sine source. Run through with_pulse.sh, which starts a private PulseAudio
// server and sets PULSE_SERVER; without it the tests are skipped.
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "platform/SoundControl.h"
#include "platform/sound_test_util.h"

using kv::SoundControl;

class SoundPulseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsOnTheDevice_data();
    void playsOnTheDevice();
    void recordsTheSineSource();
    void controlClosedWhilePlaying();

private:
    QTemporaryDir dir_;
};

void SoundPulseTest::initTestCase() {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) QSKIP("needs the PulseAudio server of with_pulse.sh");
    QVERIFY(!QMediaDevices::defaultAudioOutput().isNull());
    QVERIFY(!QMediaDevices::defaultAudioInput().isNull());
}

void SoundPulseTest::playsOnTheDevice_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::newRow("22050 mono 16") << 22050 << 1 << 16;
    QTest::newRow("44100 stereo 16") << 44100 << 2 << 16;
    QTest::newRow("8000 mono 8") << 8000 << 1 << 8;
}

void SoundPulseTest::playsOnTheDevice() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    const QString path = dir_.filePath(QString("tone%1_%2_%3.wav").arg(rate).arg(channels).arg(bits));
    QVERIFY(kvtest::writeTone(path, 1500, 440, kv::WavFormat{rate, channels, bits}));
    SoundControl c;
    c.setDeviceType("WaveAudio");
    c.setFileName(path);
    c.setCommand("Open");
    QCOMPARE(c.error(), 0);
    QCOMPARE(c.length(), 1500);

    QStringList events;
    connect(&c, &SoundControl::PlayClick, this, [&](bool&) { events << "click"; });
    connect(&c, &SoundControl::PlayCompleted, this, [&](int err) { events << QString("completed:%1").arg(err); });
    QElapsedTimer wall;
    wall.start();
    c.pressPlay();
    QCOMPARE(events, (QStringList{"click", "completed:0"}));
    QCOMPARE(c.mode(), int(SoundControl::ModePlaying));
    QVERIFY2(c.onDevice(), "the sound should go to the PulseAudio sink");

    qint32 last = 0;
    bool moved = false;
    while (c.mode() == SoundControl::ModePlaying && wall.elapsed() < 15000) {
        const qint32 p = c.position();
        QVERIFY2(p >= last, qPrintable(QString("%1 after %2").arg(p).arg(last)));
        // What the listener hears is never ahead of the time since Play (a margin for
        // the device clock's own steps); counting the device's buffer as heard would
        // put it a whole buffer (well over 100 ms) ahead.
        QVERIFY2(p <= wall.elapsed() + 50, qPrintable(QString("%1 at %2 ms").arg(p).arg(wall.elapsed())));
        moved = moved || (p > 0 && p < 1500);
        last = p;
        QTest::qWait(20);
    }
    QVERIFY(moved);
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
    QCOMPARE(c.position(), 1500);
    // The sound took real time to play out.
    QVERIFY2(wall.elapsed() >= 1400, qPrintable(QString::number(wall.elapsed())));
}

void SoundPulseTest::recordsTheSineSource() {
    const QString templ = dir_.filePath("22KHz_sample.wav");
    QVERIFY(QFile::copy(qEnvironmentVariable("KV_BIN_DIR") + "/22KHz_sample.wav", templ));
    SoundControl c;
    c.setDeviceType("WaveAudio");
    c.setRecordMode(1);
    c.setFileName(templ);
    c.setCommand("Open");
    QCOMPARE(c.error(), 0);

    c.pressRecord();
    QCOMPARE(c.mode(), int(SoundControl::ModeRecording));
    QVERIFY2(c.onDevice(), "the sound should come from the PulseAudio source");
    QElapsedTimer wall;
    wall.start();
    qint32 last = 0;
    while (wall.elapsed() < 1500) {
        const qint32 p = c.position();
        QVERIFY(p >= last);
        last = p;
        QTest::qWait(50);
    }
    kv::WavInfo mid;
    QString err;
    QVERIFY2(kv::readWavFile(c.workingFile(), mid, err), qPrintable(err));
    QVERIFY(mid.dataSize > 0);
    c.pressStop();
    QCOMPARE(c.mode(), int(SoundControl::ModeStopped));
    QVERIFY2(c.length() >= 1000 && c.length() < 5000, qPrintable(QString::number(c.length())));

    c.setFileName(dir_.filePath("sine.wav"));
    c.setCommand("Save");
    QVERIFY2(c.error() == 0, qPrintable(c.errorMessage()));
    kv::WavInfo saved;
    QVERIFY2(kv::readWavFile(dir_.filePath("sine.wav"), saved, err), qPrintable(err));
    QVERIFY(saved.format == (kv::WavFormat{22050, 1, 16}));
    const auto s = kvtest::samples16(dir_.filePath("sine.wav"), saved);
    const qint16 peak = *std::max_element(s.begin(), s.end());
    QVERIFY2(peak > 500, qPrintable(QString::number(peak)));
    const double hz = kvtest::zeroCrossingHz(s, 22050);
    QVERIFY2(qAbs(hz - 440) < 20, qPrintable(QString::number(hz)));
}

// A control deleted while it plays, just after another output of it was stopped: its
// closing runs no events (no timer of the program runs inside it), and the stopped
// outputs, which outlive it, are deleted by the event loop later without harm.
void SoundPulseTest::controlClosedWhilePlaying() {
    const QString path = dir_.filePath("close.wav");
    QVERIFY(kvtest::writeTone(path, 3000, 440, kv::WavFormat{22050, 1, 16}));
    for (int round = 0; round < 5; ++round) {
        auto* c = new SoundControl;
        c->setFileName(path);
        c->setCommand("Open");
        QCOMPARE(c->error(), 0);
        c->pressPlay();
        QVERIFY2(c->onDevice(), "the sound should go to the PulseAudio sink");
        QTest::qWait(60);
        c->pressStop();
        c->pressPlay();
        QVERIFY(c->onDevice());
        QTest::qWait(60);
        // A timer due at once: it must run after the close, not inside it.
        bool closing = false;
        int ranInside = 0;
        int ranAfter = 0;
        QTimer due;
        due.setSingleShot(true);
        connect(&due, &QTimer::timeout, this, [&] { ++(closing ? ranInside : ranAfter); });
        due.start(0);
        closing = true;
        delete c;
        closing = false;
        QCOMPARE(ranInside, 0);
        QTRY_COMPARE(ranAfter, 1);
    }
    QTest::qWait(1500);
}

QTEST_MAIN(SoundPulseTest)
#include "sound_pulse_test.moc"
