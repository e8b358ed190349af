// The WAV reader and writer: round trips, the template file, damaged and foreign
// input, and a growing file whose header stays valid.
#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "platform/WavFile.h"
#include "platform/sound_test_util.h"

using kv::WavFormat;
using kv::WavInfo;

namespace {

// Returns the value as two little-endian bytes, the byte order of every integer in a RIFF file;
// the builders below assemble each test header from these and le32.
QByteArray le16(quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, reinterpret_cast<uchar*>(b.data())); return b; }
QByteArray le32(quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, reinterpret_cast<uchar*>(b.data())); return b; }

// Builds a 16-byte PCM-style format chunk. The block size defaults to channels * bits / 8 (stereo
// 16-bit: 4), and the byte rate is rate * block size. Passing blockAlign lets a row set a block
// size that disagrees with the other fields, as "bad block size" does with 3 for stereo 16-bit.
QByteArray fmtChunk(quint16 tag, quint16 ch, quint32 rate, quint16 bits, int blockAlign = -1) {
    const quint16 align = blockAlign < 0 ? quint16(ch * bits / 8) : quint16(blockAlign);
    return "fmt " + le32(16) + le16(tag) + le16(ch) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}
// Writes id, the body's 32-bit length and the body. When pad is true, a zero byte follows an
// odd-length body, and that pad byte is not counted in the length field.
QByteArray chunk(const QByteArray& id, const QByteArray& body, bool pad = true) {
    QByteArray c = id + le32(quint32(body.size())) + body;
    if (pad && body.size() % 2) c.append('\0');
    return c;
}
// The RIFF size field counts "WAVE" plus all chunks, which is every byte after the first 8.
QByteArray riff(const QByteArray& chunks) { return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks; }

// Byte i is i * 7 + 1 cut to a char, so the first data byte is always 1. input() relies on this to
// check that dataOffset lands on the first sample byte.
QByteArray pcm(int n) {
    QByteArray d;
    for (int i = 0; i < n; ++i) d.append(char(i * 7 + 1));
    return d;
}

}  // namespace

class WavFileTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void input_data();
    void input();
    void templateFileIsOneSecondOfSilence();
    void growingFileHeaderStaysValid();
    void writeToMissingFolderFails();
};

// Covers both sample widths and both channel counts, plus a file with no samples at all.
void WavFileTest::roundTrip_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("ms");
    QTest::newRow("22050 mono 16") << 22050 << 1 << 16 << 1500;
    QTest::newRow("44100 stereo 16") << 44100 << 2 << 16 << 250;
    QTest::newRow("8000 mono 8") << 8000 << 1 << 8 << 1000;
    QTest::newRow("11025 stereo 8") << 11025 << 2 << 8 << 333;
    QTest::newRow("empty") << 22050 << 1 << 16 << 0;
}

// At 11025 Hz, 333 ms gives 3671 whole frames, which is about 332.97 ms. That is why the length is
// only required to lie within 1 ms of the request.
void WavFileTest::roundTrip() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, ms);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.wav");
    const WavFormat f{rate, channels, bits};
    const QByteArray data = kvtest::tonePcm(f, ms, 440);
    QString err;
    QVERIFY2(kv::writeWavFile(path, f, data, err), qPrintable(err));

    WavInfo info;
    QVERIFY2(kv::readWavFile(path, info, err), qPrintable(err));
    QVERIFY(info.format == f);
    // 44 is the 12-byte RIFF header, plus the 24-byte format chunk, plus the 8-byte data chunk
    // header, so nothing else may be written before the samples.
    QCOMPARE(info.dataOffset, 44);
    QCOMPARE(info.dataSize, data.size());
    QVERIFY(qAbs(info.lengthMs() - ms) <= 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    QCOMPARE(all.size(), 44 + data.size());
    QCOMPARE(all.mid(44), data);
    // The in-memory parser agrees with the file parser.
    WavInfo mem;
    QVERIFY(kv::parseWavInfo(all, all.size(), mem, err));
    QCOMPARE(mem.dataSize, info.dataSize);
}

void WavFileTest::input_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");  // part of the expected message; empty: accepted
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("dataOffset");
    QTest::addColumn<qint64>("dataSize");

    // The well-formed base that several damaged rows below are cut or patched from: samples at 44,
    // 200 bytes long.
    const QByteArray good = riff(fmtChunk(1, 1, 22050, 16) + chunk("data", pcm(200)));
    QTest::newRow("plain") << good << "" << 1 << 16 << qint64(44) << qint64(200);
    QTest::newRow("empty file") << QByteArray() << "too short" << 0 << 0 << qint64(0) << qint64(0);
    // Keeping 30 bytes cuts inside the format chunk. Keeping 36 leaves the format chunk whole but
    // drops the data chunk header, giving a different error.
    QTest::newRow("truncated header") << good.left(30) << "cut short" << 0 << 0 << qint64(0) << qint64(0);
    QTest::newRow("header only") << good.left(36) << "no data chunk" << 0 << 0 << qint64(0) << qint64(0);
    // Changes "RIFF" to "RIFX".
    QByteArray rifx = good;
    rifx[3] = 'X';
    QTest::newRow("wrong RIFF id") << rifx << "not a WAV file" << 0 << 0 << qint64(0) << qint64(0);
    QByteArray avi = good;
    avi.replace(8, 4, "AVI ");
    QTest::newRow("not WAVE") << avi << "not a WAV file" << 0 << 0 << qint64(0) << qint64(0);
    // The data header claims 1000 bytes, but only 200 follow before the end of the file.
    QTest::newRow("data longer than file")
        << riff(fmtChunk(1, 1, 22050, 16)) + "data" + le32(1000) + pcm(200) << "claims 1000 bytes" << 0 << 0
        << qint64(0) << qint64(0);
    // A 3-byte chunk is followed by one pad byte; the data chunk starts after it.
    QTest::newRow("odd chunk padding")
        << riff(fmtChunk(1, 1, 22050, 16) + chunk("LIST", "abc") + chunk("data", pcm(100))) << "" << 1 << 16
        << qint64(44 + 12) << qint64(100);
    // A chunk after the samples must change neither the offset nor the size reported.
    QTest::newRow("chunks after data")
        << riff(fmtChunk(1, 1, 22050, 16) + chunk("data", pcm(100)) + chunk("LIST", "xyzw")) << "" << 1 << 16
        << qint64(44) << qint64(100);
    QTest::newRow("8-bit") << riff(fmtChunk(1, 1, 8000, 8) + chunk("data", pcm(99))) << "" << 1 << 8 << qint64(44)
                           << qint64(99);
    // 202 bytes of 4-byte stereo frames hold 50 whole frames. The reported size is 200 and the
    // trailing 2 bytes are dropped.
    QTest::newRow("stereo partial frame")
        << riff(fmtChunk(1, 2, 44100, 16) + chunk("data", pcm(202))) << "" << 2 << 16 << qint64(44) << qint64(200);
    // An extensible format chunk with a 40-byte body: the 16 usual bytes, an extension size of 22,
    // 16 valid bits, a 4-byte channel mask and a subformat starting with PCM's code 1. The samples
    // then start at 12 + 8 + 40 + 8 = 68.
    QByteArray ext = "fmt " + le32(40) + le16(0xFFFE) + le16(1) + le32(22050) + le32(44100) + le16(2) + le16(16) +
                     le16(22) + le16(16) + le32(4) + le16(1) + QByteArray(14, '\x01');
    QTest::newRow("extensible PCM") << riff(ext + chunk("data", pcm(10))) << "" << 1 << 16 << qint64(68)
                                    << qint64(10);
    // Format code 3 is floating-point samples, which the reader must refuse.
    QTest::newRow("float samples") << riff(fmtChunk(3, 1, 22050, 32) + chunk("data", pcm(40))) << "not PCM" << 0
                                   << 0 << qint64(0) << qint64(0);
    QTest::newRow("24-bit") << riff(fmtChunk(1, 1, 22050, 24) + chunk("data", pcm(30))) << "24-bit" << 0 << 0
                            << qint64(0) << qint64(0);
    // The block size is given explicitly, so it is the zero channel count that is rejected rather
    // than a zero block size.
    QTest::newRow("no channels") << riff(fmtChunk(1, 0, 22050, 16, 2) + chunk("data", pcm(30))) << "0 channels" << 0
                                 << 0 << qint64(0) << qint64(0);
    QTest::newRow("zero rate") << riff(fmtChunk(1, 1, 0, 16) + chunk("data", pcm(30))) << "sample rate" << 0 << 0
                               << qint64(0) << qint64(0);
    QTest::newRow("bad block size") << riff(fmtChunk(1, 2, 22050, 16, 3) + chunk("data", pcm(30))) << "block size"
                                    << 0 << 0 << qint64(0) << qint64(0);
    QTest::newRow("data before format") << riff(chunk("data", pcm(30)) + fmtChunk(1, 1, 22050, 16))
                                        << "before its format" << 0 << 0 << qint64(0) << qint64(0);
    // The foreign chunk claims almost 4 GiB. The expected error is "no data chunk", not a size
    // complaint or a read past the end.
    QTest::newRow("huge foreign chunk")
        << riff(fmtChunk(1, 1, 22050, 16) + "LIST" + le32(0xFFFFFFF0u) + pcm(50)) << "no data chunk" << 0 << 0
        << qint64(0) << qint64(0);
    // A format chunk of only 8 bytes cannot hold the 16 bytes of fields.
    QTest::newRow("short format chunk") << riff("fmt " + le32(8) + QByteArray(8, '\0') + chunk("data", pcm(4)))
                                        << "chunk is too short" << 0 << 0 << qint64(0) << qint64(0);
}

// An empty expected error means the bytes must be accepted with exactly the fetched layout.
// Otherwise the read must fail with a message containing the expected text.
void WavFileTest::input() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.wav");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    WavInfo info;
    QString err;
    const bool ok = kv::readWavFile(path, info, err);
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(err));
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(qint64, dataOffset);
        QFETCH(qint64, dataSize);
        QCOMPARE(info.format.channels, channels);
        QCOMPARE(info.format.bitsPerSample, bits);
        QCOMPARE(info.dataOffset, dataOffset);
        QCOMPARE(info.dataSize, dataSize);
        // The samples start where the reader says: our data starts with byte 1.
        QCOMPARE(bytes.at(int(dataOffset)), char(1));
    } else {
        QVERIFY(!ok);
        QVERIFY2(err.contains(error), qPrintable(err));
    }
}

// The template is looked up in the folder named by KV_BIN_DIR. One second of 22050 Hz mono 16-bit
// is 22050 samples, which is 44100 bytes after the 44-byte header.
void WavFileTest::templateFileIsOneSecondOfSilence() {
    const QString path = qEnvironmentVariable("KV_BIN_DIR") + "/22KHz_sample.wav";
    WavInfo info;
    QString err;
    QVERIFY2(kv::readWavFile(path, info, err), qPrintable(err));
    QVERIFY(info.format == (WavFormat{22050, 1, 16}));
    QCOMPARE(info.lengthMs(), 1000);
    const auto s = kvtest::samples16(path, info);
    QCOMPARE(s.size(), 22050);
    QVERIFY(std::all_of(s.begin(), s.end(), [](qint16 v) { return v == 0; }));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), 44 + 44100);
}

// 4410 bytes is 2205 frames, 100 ms at 22050 Hz mono 16-bit. Each of the five appends is checked
// by a separate read of the file while the writer still holds it open.
void WavFileTest::growingFileHeaderStaysValid() {
    QTemporaryDir dir;
    const QString path = dir.filePath("grow.wav");
    kv::WavWriter w;
    w.headerEveryMs = 0;  // every append rewrites the header
    QString err;
    QVERIFY2(w.open(path, WavFormat{22050, 1, 16}, err), qPrintable(err));
    const QByteArray block = pcm(4410);
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(w.append(block.constData(), block.size()));
        // Another reader sees a valid file holding everything written so far.
        WavInfo info;
        QVERIFY2(kv::readWavFile(path, info, err), qPrintable(err));
        QCOMPARE(info.dataSize, qint64(i) * block.size());
    }
    // The final size expects 200 more bytes here, which is 100 16-bit mono frames.
    QVERIFY(w.appendSilence(100));
    QVERIFY(w.close());
    WavInfo info;
    QVERIFY(kv::readWavFile(path, info, err));
    QCOMPARE(info.dataSize, 5 * block.size() + 200);
}

// The parent folders do not exist, so writing must fail and report that the file cannot be
// created.
void WavFileTest::writeToMissingFolderFails() {
    QTemporaryDir dir;
    QString err;
    QVERIFY(!kv::writeWavFile(dir.filePath("no/such/folder/x.wav"), WavFormat{}, pcm(10), err));
    QVERIFY2(err.contains("cannot be created"), qPrintable(err));
}

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(WavFileTest)
#include "wav_file_test.moc"
