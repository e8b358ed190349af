// The recording's files on a real small file system that fills up (a tmpfs that
// tests/platform/with_small_disk.sh mounts and names in KV_SMALL_DISK): the data file
// keeps whole records only, the sound file stays a valid WAV of what fitted, and the
// sound recorder reports the failure at once with the system's reason.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "platform/SoundRecorder.h"
#include "platform/WavFile.h"
#include "platform/sound_test_util.h"
#include "recording/DataFile.h"
#include "recording/TakeRecovery.h"

using namespace kv;

namespace {

const QString Disk_Full = QStringLiteral("No space left on device");

// A fresh folder on the small disk with `freeBytes` left free (in whole pages), removed
// again at the end.
class NearlyFullDisk {
public:
    // `before` makes files in the folder before the disk is filled.
    explicit NearlyFullDisk(qint64 freeBytes, const std::function<void(const QString&)>& before = {})
    {
        const QString disk = qEnvironmentVariable("KV_SMALL_DISK");
        if (disk.isEmpty())
            return;
        static int n = 0;
        root_ = QDir(disk).filePath(QStringLiteral("rec%1").arg(++n));
        QDir().mkpath(root_);
        if (before)
            before(root_);
        QFile f(root_ + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'x');
        while (f.write(page) == page.size()) {
        }
        ok_ = f.resize(f.size() - f.size() % 4096 - freeBytes);
    }
    ~NearlyFullDisk()
    {
        if (!root_.isEmpty())
            QDir(root_).removeRecursively();
    }
    bool ok() const { return ok_; }
    QString file(const char* name) const { return QDir(root_).filePath(QString::fromLatin1(name)); }

private:
    QString root_;
    bool ok_ = false;
};

#define REQUIRE_DISK(d) \
    if (!(d).ok())      \
        QFAIL("no small disk: run under tests/platform/with_small_disk.sh");

}  // namespace

class SmallDiskRecordingTest : public QObject {
    Q_OBJECT
private slots:
    // Records written until the disk is full: the one that does not fit is refused and
    // leaves no torn bytes; every record before it reads back.
    void dataFileKeepsWholeRecords()
    {
        NearlyFullDisk d(2 * 4096);
        REQUIRE_DISK(d);
        DataFile f;
        QVERIFY(f.openReadWrite(d.file("tmp.kvd")));
        int32_t n = 2;  // a recording writes record 2 first
        for (; n < 10000; ++n) {
            DataRecord r{n * 7, n * 20, kRecordType};
            if (!f.writeRecord(n, r))
                break;
        }
        QVERIFY2(n < 10000, "the disk never filled");
        QCOMPARE(f.lastWriteError(), Disk_Full);
        const qint64 size = QFileInfo(d.file("tmp.kvd")).size();
        QCOMPARE(size % kRecordLength, 0);
        QCOMPARE(size, RecordOffset(n));  // records 1 .. n-1
        QVERIFY(size >= 2 * 4096 - kRecordLength);
        for (int32_t k = 2; k < n; ++k) {
            DataRecord r;
            QVERIFY(f.readRecord(k, r));
            QCOMPARE(r, (DataRecord{k * 7, k * 20, kRecordType}));
        }
    }

    // Sound appended until the disk is full: a valid WAV of the whole frames that fitted.
    void wavWriterKeepsValidFile_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("chunk");
        QTest::newRow("mono, whole frames") << 1 << 1000;
        QTest::newRow("stereo, a chunk tearing a frame") << 2 << 1002;
    }
    void wavWriterKeepsValidFile()
    {
        QFETCH(int, channels);
        QFETCH(int, chunk);
        NearlyFullDisk d(3 * 4096);
        REQUIRE_DISK(d);
        WavFormat fmt;
        fmt.channels = channels;
        const QByteArray pcm = kvtest::tonePcm(fmt, 2000, 440);
        WavWriter w;
        QString err;
        QVERIFY2(w.open(d.file("take.wav"), fmt, err), qPrintable(err));
        int at = 0;
        while (at + chunk <= pcm.size() && w.append(pcm.constData() + at, chunk))
            at += chunk;
        QVERIFY2(at + chunk <= pcm.size(), "the disk never filled");
        QVERIFY(w.failed());
        QCOMPARE(w.errorString(), Disk_Full);
        QVERIFY(!w.append(pcm.constData(), 4));  // nothing more after a failure
        QVERIFY(!w.close());

        WavInfo info;
        QVERIFY2(readWavFile(d.file("take.wav"), info, err), qPrintable(err));
        QCOMPARE(info.dataSize % fmt.bytesPerFrame(), 0);
        QCOMPARE(info.dataOffset + info.dataSize, QFileInfo(d.file("take.wav")).size());
        QVERIFY(info.dataSize >= at);
        QFile f(d.file("take.wav"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().mid(44), pcm.left(int(info.dataSize)));
    }

    // The recorder (on its clock, without a sound device) says at once that the disk is
    // full, naming the file and the reason; its file stays a valid WAV.
    void recorderReportsFailureAtOnce()
    {
        NearlyFullDisk d(4096);
        REQUIRE_DISK(d);
        SoundRecorder rec(false);
        QSignalSpy failed(&rec, &SoundRecorder::writeError);
        QString err;
        QVERIFY2(rec.start(d.file("take.wav"), WavFormat{}, err), qPrintable(err));
        // 22050 frames of 2 bytes a second: 4 KB fill in about a tenth of a second.
        QVERIFY(failed.wait(3000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), d.file("take.wav"));
        QCOMPARE(failed[0][1].toString(), Disk_Full);
        QTest::qWait(300);
        QCOMPARE(failed.size(), 1);  // reported once
        QVERIFY(!rec.stop(err));
        QVERIFY(err.contains(Disk_Full));
        WavInfo info;
        QVERIFY2(readWavFile(d.file("take.wav"), info, err), qPrintable(err));
        QCOMPARE(info.dataOffset + info.dataSize, QFileInfo(d.file("take.wav")).size());
        QVERIFY(info.dataSize > 0);
    }

    // A take whose sound ends 0.5 s before its last reading (as when the disk refused the
    // sound's last writes): silence makes it whole where the disk has room; where it has
    // not, the readings past the sound written are left out, whole records, and the
    // description says how much sound is missing and why.
    void takeFitsItsSound_data()
    {
        QTest::addColumn<int>("freeBytes");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room for the silence") << 16 * 4096 << true;
        QTest::newRow("room for some") << 2 * 4096 << false;
        QTest::newRow("no room") << 0 << false;
    }
    void takeFitsItsSound()
    {
        QFETCH(int, freeBytes);
        QFETCH(bool, whole);
        constexpr int kReadings = 75;  // one every 20 ms, to 1500 ms
        NearlyFullDisk d(freeBytes, [](const QString& root) {
            QString err;
            const WavFormat fmt;
            writeWavFile(root + "/take.wav", fmt, kvtest::tonePcm(fmt, 1000, 440), err);
            DataFile f;
            f.openReadWrite(root + "/take.kvd");
            for (int32_t n = 2; n < kReadings + 2; ++n)
                f.writeRecord(n, DataRecord{n, (n - 1) * 20, kRecordType});
        });
        REQUIRE_DISK(d);
        TakeFit fit;
        QString why;
        QVERIFY2(FitTakeToSound(d.file("take.wav"), d.file("take.kvd"), fit, why), qPrintable(why));

        WavInfo info;
        QVERIFY2(readWavFile(d.file("take.wav"), info, why), qPrintable(why));
        QCOMPARE(info.dataOffset + info.dataSize, QFileInfo(d.file("take.wav")).size());
        QCOMPARE(fit.soundMs, info.lengthMs());
        QCOMPARE(fit.paddedMs, info.lengthMs() - 1000);
        const qint64 kvdSize = QFileInfo(d.file("take.kvd")).size();
        QCOMPARE(kvdSize % kRecordLength, 0);
        const int kept = int(kvdSize / kRecordLength) - 1;
        QCOMPARE(kept + fit.droppedRecords, kReadings);
        // Exactly the readings within the sound are kept.
        QCOMPARE(kept, int(qMin<qint64>(kReadings, fit.soundMs / 20)));
        qInfo("padded %lld ms, missing %lld ms, %d readings left out", static_cast<long long>(fit.paddedMs),
              static_cast<long long>(fit.missingMs), fit.droppedRecords);
        if (whole) {
            QVERIFY(fit.soundMs >= kReadings * 20);
            QCOMPARE(fit.missingMs, qint64(0));
            QVERIFY(Describe_Take_Fit(fit).isEmpty());
        } else {
            QVERIFY(fit.droppedRecords > 0);
            QCOMPARE(fit.missingMs, qint64(kReadings * 20 - fit.soundMs));
            QCOMPARE(fit.why, Disk_Full);
            const QString said = Describe_Take_Fit(fit);
            QVERIFY2(said.contains(QString("%1 s of silence").arg(QString::number(fit.missingMs / 1000.0, 'f', 1)))
                         && said.contains("(" + Disk_Full + ")")
                         && said.contains(QString("the last %1 readings").arg(fit.droppedRecords)),
                     qPrintable(said));
        }
    }
};

QTEST_MAIN(SmallDiskRecordingTest)
#include "small_disk_recording_test.moc"
