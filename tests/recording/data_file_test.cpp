// The data file's byte format, the record stamp, the time base and the play-time text.

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "recording/DataFile.h"
#include "recording/RecordingMath.h"
#include "recording/SessionRecorder.h"
#include "recording/StampCheck.h"
#include "recording/TakeRecovery.h"
#include "recording_test_util.h"
#include "state/SessionState.h"

using namespace kv;

class DataFileTest : public QObject {
    Q_OBJECT
private slots:
    void encodingIsLittleEndian();
    void recordingWritesFromRecordTwo_data();
    void recordingWritesFromRecordTwo();
    void readStopsAtPartialOrMissingRecord();
    void backgroundSyncsKeepNoDescriptor();
    void stamp_data();
    void stamp();
    void timeBaseFollowsPositionSteps();
    void stampsAreZeroUntilTheSoundStarts();
    void recordStartEmptiesWorkingFile();
    void recordDuringRecordingRestartsTimeBase();
    void playTime_data();
    void playTime();
    void pairNames_data();
    void pairNames();
    void firstRecordReaching_data();
    void firstRecordReaching();
    void recoveryCutsAtTheFirstImplausibleRecord_data();
    void recoveryCutsAtTheFirstImplausibleRecord();
};

namespace {

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

}  // namespace

// A recording asks for a push to the disk every second, and the file is closed while
// one may be running: every descriptor the pushes took is given back (hours of
// recording must not run out of them), and every record written is in the file.
void DataFileTest::backgroundSyncsKeepNoDescriptor()
{
    if (!QDir(QStringLiteral("/proc/self/fd")).exists())
        QSKIP("no /proc/self/fd to count descriptors");
    QTemporaryDir dir;
    const int before = OpenDescriptors();
    const QString path = dir.filePath("take.kvd");
    {
        DataFile f;
        QVERIFY(f.openReadWrite(path));
        for (int32_t n = 2; n <= 3001; ++n) {
            QVERIFY(f.writeRecord(n, {n, n * 20, kRecordType}));
            QVERIFY(f.syncInBackground());
        }
        f.close();
        f.waitForBackgroundSync();
        QCOMPARE(OpenDescriptors(), before);
    }
    QCOMPARE(OpenDescriptors(), before);
    DataFile back;
    QVERIFY(back.openReadOnly(path));
    QCOMPARE(back.size(), qint64(3001) * kRecordLength);
    DataRecord r;
    QVERIFY(back.readRecord(3001, r));
    QCOMPARE(r.Rec_Time, 3001 * 20);
}

void DataFileTest::encodingIsLittleEndian()
{
    const QByteArray b = EncodeRecord({0x0102A0B0, -2, kRecordType});
    QCOMPARE(b.toHex(), QByteArray("b0a00201" "feffffff" "50000000"));
    QCOMPARE(DecodeRecord(b.constData()), (DataRecord{0x0102A0B0, -2, 80}));
}

void DataFileTest::recordingWritesFromRecordTwo_data()
{
    QTest::addColumn<int>("readings");
    QTest::newRow("one reading") << 1;
    QTest::newRow("fifty readings") << 50;
}

// A recording of N readings through the recorder: (N + 1) * 12 bytes, record 1 zero,
// every record typed 80 and holding the reading in order.
void DataFileTest::recordingWritesFromRecordTwo()
{
    QFETCH(int, readings);
    QTemporaryDir dir;
    SessionState s;
    s.Tmp_File = dir.filePath("tmp.kvd");
    FakeClock clock;
    ScriptedDialogs dialogs;
    SessionRecorder rec(s, clock, dialogs, RecordingView{});
    int32_t pos = 0;
    rec.soundPosition = [&] { return pos; };
    rec.Record_Start();
    rec.Recording_Started(0);
    for (int i = 0; i < readings; ++i) {
        clock.advance(0.02);
        pos += 20;
        rec.Refresh_Time_Base();
        rec.Write_Reading_Record(30000 + i, clock.monotonic());
    }
    const QByteArray bytes = kvtest::readAll(s.Tmp_File);
    QCOMPARE(bytes.size(), (readings + 1) * 12);
    QCOMPARE(bytes.left(12), QByteArray(12, '\0'));
    for (int i = 0; i < readings; ++i) {
        const DataRecord r = DecodeRecord(bytes.constData() + (i + 1) * 12);
        QCOMPARE(r.Rec_Reading, 30000 + i);
        QCOMPARE(r.Rec_Type, 80);
        QCOMPARE(r.Rec_Time, 20 * (i + 1));
    }
}

void DataFileTest::readStopsAtPartialOrMissingRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.kvd");
    QVERIFY(kvtest::writeDataFile(path, {{5, 6, 80}}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write("\x01\x02\x03", 3);  // a torn last record
    f.close();
    DataFile df;
    QVERIFY(df.openReadOnly(path));
    DataRecord r{9, 9, 9};
    QVERIFY(df.readRecord(1, r));
    QCOMPARE(r, (DataRecord{0, 0, 0}));
    QVERIFY(df.readRecord(2, r));
    QCOMPARE(r, (DataRecord{5, 6, 80}));
    QVERIFY(!df.readRecord(3, r));
    QCOMPARE(r, (DataRecord{5, 6, 80}));  // untouched
    QVERIFY(!df.readRecord(0, r));
    QVERIFY(!df.readRecord(INT32_MAX, r));
    QVERIFY(!df.writeRecord(2, r));  // read-only
}

void DataFileTest::stamp_data()
{
    QTest::addColumn<double>("since");
    QTest::addColumn<int>("audioPos");
    QTest::addColumn<int>("expected");
    QTest::newRow("at the step") << 0.0 << 4000 << 4000;
    QTest::newRow("12.4 ms rounds down") << 0.0124 << 4000 << 4012;
    QTest::newRow("12.6 ms rounds up") << 0.0126 << 4000 << 4013;
    QTest::newRow("999.6 ms reaches the cap") << 0.9996 << 4000 << 5000;
    QTest::newRow("1.5 s capped at 1000") << 1.5 << 4000 << 5000;
    QTest::newRow("a day late still capped") << 86400.0 << 0 << 1000;
    QTest::newRow("before the step, no lower limit") << -0.25 << 4000 << 3750;
}

void DataFileTest::stamp()
{
    QFETCH(double, since);
    QFETCH(int, audioPos);
    QFETCH(int, expected);
    QCOMPARE(RecordStamp(100.0 + since, 100.0, audioPos), expected);
}

// The time base moves only when the sound position advances, and the stamp counts from
// the moment it last did.
void DataFileTest::timeBaseFollowsPositionSteps()
{
    SessionState s;
    FakeClock clock;
    ScriptedDialogs dialogs;
    SessionRecorder rec(s, clock, dialogs, RecordingView{});
    int32_t pos = 0;
    rec.soundPosition = [&] { return pos; };
    s.Phase = RecordPhase::Recording;
    pos = 2000;
    rec.Refresh_Time_Base();
    QCOMPARE(s.Audio_Pos, 2000);
    const double stepTime = s.Audio_Pos_Time;
    QCOMPARE(stepTime, clock.monotonic());

    clock.advance(0.3);
    rec.Refresh_Time_Base();  // no step: nothing refreshed
    QCOMPARE(s.Audio_Pos_Time, stepTime);
    QCOMPARE(s.Audio_Pos, 2000);
    pos = 1990;  // a position read lower than the last must not move it back either
    rec.Refresh_Time_Base();
    QCOMPARE(s.Audio_Pos, 2000);
    QCOMPARE(rec.Last_Audio_Pos, 2000);

    clock.advance(1.2);  // 1.5 s after the step
    s.Record_Count = 1;  // the next reading is record 2
    QTemporaryDir dir;
    QVERIFY(rec.Data_File.openReadWrite(dir.filePath("t.kvd")));
    rec.Write_Reading_Record(123, clock.monotonic());
    DataRecord r;
    QVERIFY(rec.Data_File.readRecord(2, r));
    QCOMPARE(r, (DataRecord{123, 3000, 80}));
    // A reading is stamped at its arrival, however much later it is written.
    s.Record_Count = 2;
    rec.Write_Reading_Record(124, stepTime + 0.25);
    QVERIFY(rec.Data_File.readRecord(3, r));
    QCOMPARE(r, (DataRecord{124, 2250, 80}));

    s.Phase = RecordPhase::Idle;  // no recording: the time base returns to 0
    rec.Refresh_Time_Base();
    QCOMPARE(rec.Last_Audio_Pos, 0);
    QCOMPARE(s.Audio_Pos, 0);
}

// The sound input takes a few hundredths of a second to take in its first sound: the
// position stays 0 till then, and so do the stamps of readings arriving meanwhile.
void DataFileTest::stampsAreZeroUntilTheSoundStarts()
{
    SessionState s;
    FakeClock clock;
    ScriptedDialogs dialogs;
    SessionRecorder rec(s, clock, dialogs, RecordingView{});
    int32_t pos = 0;
    rec.soundPosition = [&] { return pos; };
    QTemporaryDir dir;
    s.Tmp_File = dir.filePath("t.kvd");
    rec.Record_Start();
    rec.Recording_Started(0);
    QVERIFY(s.Recording());
    DataRecord r;
    for (int n = 2; n <= 4; ++n) {
        clock.advance(0.02);
        rec.Refresh_Time_Base();
        s.Record_Count = n - 1;
        rec.Write_Reading_Record(n, clock.monotonic());
        QVERIFY(rec.Data_File.readRecord(n, r));
        QCOMPARE(r.Rec_Time, 0);
    }
    clock.advance(0.01);
    pos = 3;  // the first sound
    rec.Refresh_Time_Base();
    clock.advance(0.005);
    s.Record_Count = 4;
    rec.Write_Reading_Record(5, clock.monotonic());
    QVERIFY(rec.Data_File.readRecord(5, r));
    QCOMPARE(r.Rec_Time, 8);
}

// Pressing Record again starts afresh: the old working file is emptied.
void DataFileTest::recordStartEmptiesWorkingFile()
{
    QTemporaryDir dir;
    SessionState s;
    s.Tmp_File = dir.filePath("tmp.kvd");
    QVERIFY(kvtest::writeDataFile(s.Tmp_File, kvtest::evenRecords(1000)));
    FakeClock clock;
    ScriptedDialogs dialogs;
    QLabel loaded;
    RecordingView v;
    v.lblLoadedFile = &loaded;
    SessionRecorder rec(s, clock, dialogs, v);
    rec.Record_Start();
    QCOMPARE(QFileInfo(s.Tmp_File).size(), 0);
    QCOMPARE(s.Record_Count, 1);
    QVERIFY(s.Recording_Made);
    QCOMPARE(s.Data_File_Name, s.Tmp_File);
    QVERIFY(!s.Recording());
    rec.Recording_Started(0);
    QVERIFY(s.Recording());
    QCOMPARE(loaded.text(), QString("buffer"));
}

// Record pressed during a recording: the new take's stamps start near 0 and follow its
// own sound position, however far the old take had got.
void DataFileTest::recordDuringRecordingRestartsTimeBase()
{
    QTemporaryDir dir;
    SessionState s;
    s.Tmp_File = dir.filePath("tmp.kvd");
    FakeClock clock;
    ScriptedDialogs dialogs;
    SessionRecorder rec(s, clock, dialogs, RecordingView{});
    int32_t pos = 0;
    rec.soundPosition = [&] { return pos; };
    rec.Record_Start();
    rec.Recording_Started(0);
    clock.advance(3.136);
    pos = 3136;
    rec.Refresh_Time_Base();
    QCOMPARE(s.Audio_Pos, 3136);

    // Record again: the sound starts over from 0 while Recording stays on.
    rec.Record_Start();
    rec.Recording_Started(0);
    QVERIFY(s.Recording());
    pos = 0;
    std::vector<int32_t> stamps;
    for (int i = 1; i <= 100; ++i) {
        clock.advance(0.02);
        pos += 20;
        rec.Refresh_Time_Base();
        rec.Write_Reading_Record(1000 + i, clock.monotonic());
        DataRecord r;
        QVERIFY(rec.Data_File.readRecord(s.Record_Count, r));
        stamps.push_back(r.Rec_Time);
    }
    QCOMPARE(stamps.front(), 20);
    QCOMPARE(stamps.back(), 2000);
    QVERIFY(std::is_sorted(stamps.begin(), stamps.end()));
}

void DataFileTest::playTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00";
    QTest::newRow("59999 ms") << qint64(59999) << "00:59";
    QTest::newRow("60000 ms") << qint64(60000) << "01:00";
    QTest::newRow("61.5 s") << qint64(61500) << "01:01";
    QTest::newRow("75 min") << qint64(75 * 60000) << "75:00";
    QTest::newRow("125 min") << qint64(125 * 60000) << "25:00";
}

void DataFileTest::playTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(Format_Play_Time(ms), text);
}

void DataFileTest::pairNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("wav");
    QTest::addColumn<QString>("kvd");
    QTest::addColumn<QString>("base");
    QTest::newRow("with .wav") << "/d/take1.wav" << "/d/take1.wav" << "/d/take1.kvd" << "take1";
    QTest::newRow("upper-case .WAV") << "/d/Take.WAV" << "/d/Take.wav" << "/d/Take.kvd" << "Take";
    QTest::newRow("no extension") << "/d/session" << "/d/session.wav" << "/d/session.kvd" << "session";
    QTest::newRow("other extension") << "/d/a.txt" << "/d/a.txt.wav" << "/d/a.txt.kvd" << "a.txt";
}

void DataFileTest::pairNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, wav);
    QFETCH(QString, kvd);
    QFETCH(QString, base);
    const FilePair p = SaveAsPair(chosen);
    QCOMPARE(p.wav, wav);
    QCOMPARE(p.kvd, kvd);
    QCOMPARE(p.base, base);
    // What is saved loads again as the same pair, from either file.
    QCOMPARE(ParseLoadChoice(p.wav).pair.kvd, kvd);
    QCOMPARE(ParseLoadChoice(p.kvd).pair.wav, wav);
}


// The seek's search: the first record (from 2) stamped at or after the position, with a
// handful of reads wherever the estimate of one record per 20 ms falls.
void DataFileTest::firstRecordReaching_data()
{
    QTest::addColumn<QVector<int>>("stamps");  // of records 2, 3, ...
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("record");
    QVector<int> even, gap, slow, odd;
    for (int t = 0; t < 20000; t += 20)
        even << t;
    for (int t = 0; t < 5000; t += 20)
        gap << t;
    for (int t = 10000; t < 12000; t += 20)
        gap << t;
    for (int t = 0; t < 3600 * 1000; t += 100)  // an hour at 10 readings/s
        slow << t;
    odd << 0 << 0 << 7 << 33 << 33 << 33 << 61 << 200;
    QTest::newRow("even, on a stamp") << even << 10000 << 502;
    QTest::newRow("even, between stamps") << even << 10010 << 503;
    QTest::newRow("even, at 0") << even << 0 << 2;
    QTest::newRow("even, past the last") << even << 20000 << int(even.size()) + 2;
    QTest::newRow("into a 5 s gap") << gap << 7000 << 252;
    QTest::newRow("gap's first record") << gap << 10000 << 252;
    QTest::newRow("before the gap") << gap << 4980 << 251;
    QTest::newRow("after the gap") << gap << 11000 << 302;
    QTest::newRow("an hour at 10/s, near the end") << slow << 3500000 << 35002;
    QTest::newRow("an hour at 10/s, early") << slow << 1000 << 12;
    QTest::newRow("equal stamps: the first of them") << odd << 33 << 5;
    QTest::newRow("odd stamps, between") << odd << 34 << 8;
    QTest::newRow("odd stamps, before the first") << odd << -5 << 2;
    QTest::newRow("no records") << QVector<int>() << 1000 << 2;
}

void DataFileTest::firstRecordReaching()
{
    QFETCH(QVector<int>, stamps);
    QFETCH(int, ms);
    QFETCH(int, record);
    int reads = 0;
    const int32_t last = int32_t(stamps.size()) + 1;
    const int32_t got = FirstRecordReaching(ms, last, [&](int32_t n) {
        ++reads;
        if (n < 2 || n > last) {
            qWarning("record %d read, outside 2..%d", n, last);
            return INT32_MIN;
        }
        return stamps[n - 2];
    });
    QCOMPARE(got, record);
    // Stepping out from the estimate and halving: a few dozen reads at most, not a read
    // of every record between the estimate and the answer.
    QVERIFY2(reads <= 2 * 24 + 2, qPrintable(QString::number(reads)));
}

// An unsaved take whose data file holds one record that cannot be a recording's (a bit
// flipped in a stamp, a record that is no reading) or is random bytes altogether: the
// recovery keeps every whole record before it, puts the rest aside byte for byte in
// "tmp.kvd.cut", and the sound grows by at most kStampSlackMs of silence, never to a
// gigabyte.
void DataFileTest::recoveryCutsAtTheFirstImplausibleRecord_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("cutAt");  // the first record cut; 0: none
    QTest::newRow("no fault") << "none" << 0;
    QTest::newRow("stamp bit 24 flipped (4.6 hours on)") << "bit24" << 101;
    QTest::newRow("stamp bit 31 flipped (before the start)") << "bit31" << 101;
    QTest::newRow("stamp bit 17 flipped (2 minutes beyond the sound)") << "bit17" << 101;
    QTest::newRow("type byte flipped") << "type" << 101;
    QTest::newRow("last record's stamp 30 s on (sound not yet written)") << "late" << 0;
    QTest::newRow("random bytes") << "random" << 1;
}

void DataFileTest::recoveryCutsAtTheFirstImplausibleRecord()
{
    QFETCH(QString, fault);
    QFETCH(int, cutAt);
    QTemporaryDir dir;
    const QString wav = dir.filePath("tmp_record.wav");
    const QString kvd = dir.filePath("tmp.kvd");
    QVERIFY(kvtest::writeSilence(wav, 10000));
    std::vector<DataRecord> recs = kvtest::evenRecords(10000);
    if (fault == "bit24" || fault == "bit31" || fault == "bit17") {
        const int bit = fault.mid(3).toInt();
        recs[99].Rec_Time = int32_t(uint32_t(recs[99].Rec_Time) ^ (1u << bit));  // record 101
    } else if (fault == "type") {
        recs[99].Rec_Type ^= 0x10;
    } else if (fault == "late") {
        recs.push_back({1200, 40000, kRecordType});
    }
    QVERIFY(kvtest::writeDataFile(kvd, recs));
    if (fault == "random") {
        QByteArray noise(120000, '\0');
        quint32 x = 12345;
        for (char& c : noise) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        noise[0] = 'x';  // whatever the generator gives, no data file begins so
        QFile f(kvd);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(noise), qint64(noise.size()));
    }
    const QByteArray before = kvtest::readAll(kvd);

    RecoveredTake found;
    QString why;
    QVERIFY2(RepairTake(wav, kvd, found, why), qPrintable(why));
    QCOMPARE(found.cutAtRecord, cutAt);
    const qint64 keep = cutAt > 0 ? RecordOffset(cutAt) : before.size();
    QCOMPARE(kvtest::readAll(kvd), before.left(keep));
    if (cutAt > 0) {
        QCOMPARE(kvtest::readAll(TakeCutFile(kvd)), before.mid(keep));
        QCOMPARE(found.recordsCut, (before.size() - keep) / kRecordLength);
        QVERIFY2(Describe_Take_Cut(found).contains(QStringLiteral("tmp.kvd.cut")), qPrintable(Describe_Take_Cut(found)));
    } else {
        QVERIFY(!QFileInfo::exists(TakeCutFile(kvd)));
        QVERIFY(Describe_Take_Cut(found).isEmpty());
    }
    // The sound reaches the last reading kept, and never more than the slack beyond it.
    QVERIFY(found.soundMs <= 10000 + kStampSlackMs);
    QVERIFY(QFileInfo(wav).size() < 4 * 1024 * 1024);
    if (fault == "late")
        QVERIFY2(found.soundMs >= 40000 && found.soundMs <= 40001, qPrintable(QString::number(found.soundMs)));
    else
        QCOMPARE(found.soundMs, qint64(10000));
    QCOMPARE(found.records, int32_t(std::max<qint64>(0, keep / kRecordLength - 1)));
}

QTEST_MAIN(DataFileTest)
#include "data_file_test.moc"
