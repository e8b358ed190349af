// The markers' files on real files in a temporary folder: the markers file beside a pair
// (written, read back, refused when it is not one), the take's working file (read back
// after a program died in the middle of a line; on a full disk: /dev/full, and a small
// file system of its own filled up when the test runs under with_small_disk.sh), and the
// label track (its exact form, read back, and the command line's export).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "markers/LabelTrack.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkersFile.h"
#include "markers/SessionMarkers.h"
#include "recording/DataFile.h"

#include <sys/stat.h>

using namespace kv;

Q_DECLARE_METATYPE(kv::SessionMarker)

namespace {

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Notes that a plain text format would break: every row is written and read back.
void NoteRows()
{
    QTest::addColumn<QString>("note");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QString("door closed");
    QTest::newRow("non-ASCII") << QString("Gr\u00fc\u00dfe, \u6e2c\u5b9a, \u0437\u0430\u043c\u0435\u0442\u043a\u0430 \U0001F600");
    QTest::newRow("tabs") << QString("a\tb\t");
    QTest::newRow("line breaks") << QString("first line\nsecond\r\nthird\r");
    QTest::newRow("backslashes and escapes") << QString("C:\\new\\table \\t not a tab \\\\");
    QTest::newRow("quotes and braces") << QString("\"}{\"],[ \"note\": 1");
}

// The small file system the test runs on (with_small_disk.sh), else empty.
QString SmallDisk()
{
    return qEnvironmentVariable("KV_SMALL_DISK");
}

// Fills the disk of `folder` with a file of its own, to the last byte it takes.
bool FillDisk(const QString& folder, QFile& filler)
{
    filler.setFileName(QDir(folder).filePath("filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    for (qint64 chunk = 64 * 1024; chunk >= 1; chunk /= 2) {
        const QByteArray bytes(int(chunk), 'x');
        while (filler.write(bytes) == bytes.size()) {
        }
        filler.unsetError();
    }
    return filler.size() > 0;
}

// Bytes the disk would still take into the file's last block (written without a new one).
qint64 RoomInLastBlock(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_blocks) * 512 - qint64(st.st_size);
}

bool EndsOnAWholeLine(const QString& path)
{
    return ReadBytes(path).endsWith('\n');
}

std::vector<SessionMarker> MarkersWith(const QString& note)
{
    return {{0, note}, {61340, note + QStringLiteral("!")}, {61340, QStringLiteral("same time")},
            {28800000, note}};
}

}  // namespace

class MarkersFilesTest : public QObject {
    Q_OBJECT
private slots:
    void markersFileRoundTrip_data() { NoteRows(); }
    void markersFileRoundTrip()
    {
        QFETCH(QString, note);
        QTemporaryDir dir;
        SessionExtras e;
        e.details.start = QDateTime(QDate(2026, 5, 1), QTime(10, 15, 3, 250));
        e.details.instrumentModel = "3";
        e.details.instrumentSerial = "KV3A12";
        e.details.bootVersion = "1.2";
        e.details.firmwareVersion = note;  // any text survives in the details too
        e.details.gainAtStart = "4";
        e.details.programVersion = "Kelvane 3 2.0.4";
        e.markers = MarkersWith(note);
        const QString path = MarkersFileFor(dir.filePath("take \u00e9.kvd"));
        QCOMPARE(QFileInfo(path).fileName(), QString("take \u00e9.kvm"));
        QString why;
        QVERIFY2(WriteMarkersFile(path, e, why), qPrintable(why));
        // UTF-8 text: no raw tab or line break inside a note's string.
        const QByteArray bytes = ReadBytes(path);
        QVERIFY(QString::fromUtf8(bytes).toUtf8() == bytes);
        QVERIFY(!bytes.contains('\t'));
        SessionExtras back;
        QCOMPARE(ReadMarkersFile(path, back, why), MarkersRead::Read);
        QCOMPARE(back.details.start, e.details.start);
        QCOMPARE(back.details.instrumentSerial, e.details.instrumentSerial);
        QCOMPARE(back.details.firmwareVersion, note);
        QCOMPARE(back.details.gainAtStart, QString("4"));
        QCOMPARE(back.details.programVersion, e.details.programVersion);
        QCOMPARE(back.markers.size(), e.markers.size());
        for (size_t i = 0; i < e.markers.size(); ++i) {
            QCOMPARE(back.markers[i].timeMs, e.markers[i].timeMs);
            QCOMPARE(back.markers[i].note, e.markers[i].note);
        }
    }

    // A file that is not a markers file is refused with a reason; nothing is made up.
    void badMarkersFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << QByteArray() << "not a markers file";
        QTest::newRow("not JSON") << QByteArray("time\tnote\n1.0\thello\n") << "not a markers file";
        QTest::newRow("cut short") << QByteArray("{\"kelvane3_markers\":1,\"markers\":[{\"time_ms\":5,") << "not a markers file";
        QTest::newRow("other JSON") << QByteArray("{\"markers\":[]}") << "not a markers file";
        QTest::newRow("a list") << QByteArray("[1,2]") << "not a markers file";
        QTest::newRow("newer kind") << QByteArray("{\"kelvane3_markers\":7}") << "does not know (7)";
        QTest::newRow("markers not a list") << QByteArray("{\"kelvane3_markers\":1,\"markers\":{}}") << "not a list";
        QTest::newRow("time missing") << QByteArray("{\"kelvane3_markers\":1,\"markers\":[{\"note\":\"x\"}]}")
                                      << "marker 1 has no time";
        QTest::newRow("time as text") << QByteArray("{\"kelvane3_markers\":1,\"markers\":[{\"time_ms\":1},{\"time_ms\":\"5\"}]}")
                                      << "marker 2 has no time";
        QTest::newRow("fractional time") << QByteArray("{\"kelvane3_markers\":1,\"markers\":[{\"time_ms\":1.5}]}")
                                         << "marker 1 has no time";
        QTest::newRow("huge time") << QByteArray("{\"kelvane3_markers\":1,\"markers\":[{\"time_ms\":1e300}]}")
                                   << "marker 1 has no time";
        QTest::newRow("note a number") << QByteArray("{\"kelvane3_markers\":1,\"markers\":[{\"time_ms\":1,\"note\":3}]}")
                                       << "note of marker 1 is not text";
    }
    void badMarkersFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.kvm");
        QVERIFY(WriteBytes(path, bytes));
        SessionExtras out;
        out.markers = {{1, "kept"}};
        QString why;
        QCOMPARE(ReadMarkersFile(path, out, why), MarkersRead::Bad);
        QVERIFY2(why.contains(says), qPrintable(why));
        QCOMPARE(out.markers.size(), size_t(1));  // untouched
        QCOMPARE(ReadMarkersFile(dir.filePath("none.kvm"), out, why), MarkersRead::Missing);
    }

    // A write that cannot be made leaves what was there.
    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.kvm");
        QVERIFY(QDir(dir.path()).mkdir("x.kvm"));  // the name is taken by a folder
        QString why;
        QVERIFY(!WriteMarkersFile(path, SessionExtras{}, why));
        QVERIFY(!why.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!WriteMarkersFile(dir.filePath("no/such/folder/y.kvm"), SessionExtras{}, why));
    }

    // The take's working file: each change a whole line; read back in order, a line the
    // program was writing when it died left out, and a reopened file goes on cleanly.
    void journalReadBack()
    {
        QTemporaryDir dir;
        const QString path = TakeMarkersPath(dir.path());
        QCOMPARE(QFileInfo(path).fileName(), QString("tmp_markers.log"));
        SessionDetails d;
        d.instrumentSerial = "KV3A12";
        d.start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 600));
        MarkerJournal j;
        QString why;
        QVERIFY(j.start(path, d, why));
        QVERIFY(j.appendAdd({3000, ""}, why));
        QVERIFY(j.appendAdd({1000, "a\tb\nc \u00e9"}, why));
        QVERIFY(j.appendAdd({2000, ""}, why));
        SessionExtras e;
        int lines = 0;
        QVERIFY(ReadMarkerJournal(path, e, &lines));
        QCOMPARE(lines, 4);
        QCOMPARE(e.details.instrumentSerial, QString("KV3A12"));
        QCOMPARE(e.details.start, d.start);
        QCOMPARE(e.markers.size(), size_t(3));
        QCOMPARE(e.markers[0].note, QString("a\tb\nc \u00e9"));
        QCOMPARE(e.markers[2].timeMs, int64_t(3000));
        // Every line is on disk as it is written (no buffer held back by the program).
        QCOMPARE(ReadBytes(path).count('\n'), 4);

        QVERIFY(j.appendAll({{1000, "edited"}, {3000, ""}}, why));
        // The program dies in the middle of writing a line.
        j.close();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("{\"add\":{\"time_ms\":9");
        }
        QVERIFY(ReadMarkerJournal(path, e, &lines));
        QCOMPARE(lines, 5);
        QCOMPARE(e.markers.size(), size_t(2));
        QCOMPARE(e.markers[0].note, QString("edited"));
        // Taken up again after the recovery: the cut line is taken off, new lines count.
        QVERIFY(j.reopen(path, why));
        QVERIFY(EndsOnAWholeLine(path));
        QVERIFY(!ReadBytes(path).contains("\"time_ms\":9"));
        QVERIFY(j.appendAdd({500, "after"}, why));
        QVERIFY(ReadMarkerJournal(path, e, &lines));
        QCOMPARE(e.markers.size(), size_t(3));
        QCOMPARE(e.markers[0].note, QString("after"));
        QVERIFY(!ReadMarkerJournal(dir.filePath("none.log"), e));
    }

    // A line that finds no room is never left cut short: the file ends on its last whole
    // line, the reason is the system's, and the next line written once there is room
    // again is read back whole.
    void journalOnAFullDisk_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("/dev/full") << "/dev/full";
        QTest::newRow("small disk, a line longer than the room left") << "small";
    }
    void journalOnAFullDisk()
    {
        QFETCH(QString, where);
        SessionDetails d;
        d.instrumentSerial = "KV3A12";
        MarkerJournal j;
        QString why;
        if (where == "/dev/full") {
            QVERIFY(QFileInfo::exists(where));
            QVERIFY(!j.start(where, d, why));
            QCOMPARE(why, QString("No space left on device"));
            QVERIFY(!j.appendAdd({1000, "x"}, why));
            QCOMPARE(why, QString("No space left on device"));
            return;
        }
        if (SmallDisk().isEmpty())
            QSKIP("needs a small file system of its own (run under tests/platform/with_small_disk.sh)");
        QTemporaryDir dir(SmallDisk() + "/journal-XXXXXX");
        QVERIFY(dir.isValid());
        const QString path = TakeMarkersPath(dir.path());
        QVERIFY(j.start(path, d, why));
        QVERIFY(j.appendAdd({1000, "first"}, why));
        QFile filler;
        QVERIFY(FillDisk(dir.path(), filler));
        const QByteArray before = ReadBytes(path);
        const qint64 room = RoomInLastBlock(path);
        qInfo("disk full: the working file is %lld bytes, %lld more fit in its last block",
              static_cast<long long>(before.size()), static_cast<long long>(room));
        QVERIFY(room > 0);  // so part of the next line is written before the room runs out
        const QString longNote(int(room) + 100, QChar(0x00e9));
        QVERIFY(!j.appendAll({{1000, "first"}, {2000, longNote}}, why));
        QCOMPARE(why, QString("No space left on device"));
        QCOMPARE(ReadBytes(path), before);
        QVERIFY(!j.appendAdd({3000, longNote}, why));
        QCOMPARE(ReadBytes(path), before);
        // Room again: the lines go on from the last whole one.
        filler.close();
        QVERIFY(filler.remove());
        QVERIFY2(j.appendAdd({3000, "after"}, why), qPrintable(why));
        SessionExtras e;
        int lines = 0;
        QVERIFY(ReadMarkerJournal(path, e, &lines));
        QCOMPARE(lines, 3);
        QCOMPARE(e.markers.size(), size_t(2));
        QCOMPARE(e.markers[1].note, QString("after"));
        QVERIFY(EndsOnAWholeLine(path));
    }

    // A take whose working file runs out of room: said once with the system's reason,
    // its markers kept in memory, and written whole by the exit steps when there is room
    // again (also after a pair was loaded meanwhile); when there is none, the exit says
    // why and the file still ends on a whole line.
    void takeMarkersOnAFullDisk_data()
    {
        QTest::addColumn<bool>("roomAtExit");
        QTest::addColumn<bool>("pairLoaded");
        QTest::newRow("room again at exit") << true << false;
        QTest::newRow("a pair loaded, room again at exit") << true << true;
        QTest::newRow("still full at exit") << false << false;
    }
    void takeMarkersOnAFullDisk()
    {
        QFETCH(bool, roomAtExit);
        QFETCH(bool, pairLoaded);
        if (SmallDisk().isEmpty())
            QSKIP("needs a small file system of its own (run under tests/platform/with_small_disk.sh)");
        QTemporaryDir dir(SmallDisk() + "/take-XXXXXX");
        QVERIFY(dir.isValid());
        int64_t now = 0;
        QStringList told;
        MarkerHooks hooks;
        hooks.stampNow = [&now] { return now += 250; };
        hooks.problem = [&told](const QString& text) { told << text; };
        SessionMarkers sm(hooks);
        const QString journal = TakeMarkersPath(dir.path());
        SessionDetails d;
        d.instrumentSerial = "KV3A12";
        sm.takeStarted(journal, d);
        QVERIFY(sm.addNow() >= 0);
        QFile filler;
        QVERIFY(FillDisk(dir.path(), filler));
        // Markers (with notes) until the file can take no more, then a few more.
        for (int i = 0; i < 400 && told.isEmpty(); ++i) {
            const int added = sm.addNow();
            sm.list().editNote(added, QStringLiteral("note %1 of a take on a full disk").arg(i));
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("(No space left on device)"), qPrintable(told[0]));
        for (int i = 0; i < 3; ++i)
            sm.addNow();
        QCOMPARE(told.size(), 1);  // said once
        QVERIFY(sm.takeUnwritten());
        QVERIFY(EndsOnAWholeLine(journal));
        const std::vector<SessionMarker> take = sm.list().markers();
        SessionExtras onDisk;
        QVERIFY(ReadMarkerJournal(journal, onDisk));
        QVERIFY(onDisk.markers.size() < take.size());
        qInfo("%zu markers in memory, %zu in the working file", take.size(), onDisk.markers.size());
        if (pairLoaded) {
            sm.pairLoaded(dir.filePath("other.kvd"));
            QCOMPARE(sm.list().count(), 0);
            QVERIFY(sm.takeUnwritten());
        }
        QString why;
        if (!roomAtExit) {
            QVERIFY(!sm.writeUnwrittenTake(why));
            QCOMPARE(why, QString("No space left on device"));
            QVERIFY(EndsOnAWholeLine(journal));
            QCOMPARE(sm.takeMarkerCount(), int(take.size()));
            return;
        }
        filler.close();
        QVERIFY(filler.remove());
        QVERIFY2(sm.writeUnwrittenTake(why), qPrintable(why));
        QVERIFY(!sm.takeUnwritten());
        SessionExtras back;
        QVERIFY(ReadMarkerJournal(journal, back));
        QCOMPARE(back.markers.size(), take.size());
        for (size_t i = 0; i < take.size(); ++i)
            QCOMPARE(back.markers[i].note, take[i].note);
        QCOMPARE(back.details.instrumentSerial, QString("KV3A12"));
        QVERIFY(EndsOnAWholeLine(journal));
    }

    void labelTrackRoundTrip_data() { NoteRows(); }
    void labelTrackRoundTrip()
    {
        QFETCH(QString, note);
        QTemporaryDir dir;
        const std::vector<SessionMarker> markers = MarkersWith(note);
        const QString path = dir.filePath("labels.txt");
        QString why;
        QVERIFY2(WriteLabelTrack(path, markers, why), qPrintable(why));
        const QByteArray bytes = ReadBytes(path);
        // One line per marker, exactly three fields each.
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), qsizetype(markers.size() + 1));
        QVERIFY(lines.last().isEmpty());
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QCOMPARE(lines[i].count('\t'), qsizetype(2));
            QVERIFY(!lines[i].contains('\r'));
        }
        std::vector<SessionMarker> back;
        QVERIFY2(ParseLabelTrack(bytes, back, why), qPrintable(why));
        QCOMPARE(back.size(), markers.size());
        for (size_t i = 0; i < markers.size(); ++i) {
            QCOMPARE(back[i].timeMs, markers[i].timeMs);
            QCOMPARE(back[i].note, markers[i].note);
        }
    }

    void labelTrackForm()
    {
        QCOMPARE(LabelTrackText({{61340, "door\tclosed"}, {5, ""}, {28800000, "end\nof day"}}),
                 QByteArray("61.340000\t61.340000\tdoor\\tclosed\n"
                            "0.005000\t0.005000\t\n"
                            "28800.000000\t28800.000000\tend\\nof day\n"));
        std::vector<SessionMarker> out;
        QString why;
        QVERIFY(!ParseLabelTrack("1.0\t1.0\n", out, why));
        QVERIFY(why.contains("line 1"));
        QVERIFY(!ParseLabelTrack("1.0\t1.0\ta\nx\ty\tz\n", out, why));
        QVERIFY(why.contains("line 2"));
    }

    // --export-labels: the markers file beside the session to a label track.
    void exportLabelsCommand_data()
    {
        QTest::addColumn<QString>("markersFile");  // "good", "bad" or "none"
        QTest::addColumn<QString>("out");          // "" = the default beside the session
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("default name") << "good" << "" << 0 << "(2 markers)";
        QTest::newRow("named output") << "good" << "out/labels.txt" << 0 << "labels.txt";
        QTest::newRow("no markers file: empty track") << "none" << "" << 0 << "(0 markers)";
        QTest::newRow("unreadable markers file") << "bad" << "" << 1 << "cannot be read";
        QTest::newRow("over the sound file") << "good" << "s.wav" << 1 << "session's own file";
        QTest::newRow("over the markers file") << "good" << "s.kvm" << 1 << "session's own file";
        QTest::newRow("no such folder") << "good" << "no/such/l.txt" << 1 << "cannot be written";
    }
    void exportLabelsCommand()
    {
        QFETCH(QString, markersFile);
        QFETCH(QString, out);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString kvd = dir.filePath("s.kvd");
        // A session: record 1 empty, one reading; a sound file of 0 s beside it.
        QVERIFY(WriteBytes(kvd, QByteArray(12, '\0') + EncodeRecord(DataRecord{30000, 20, kRecordType})));
        QVERIFY(WriteBytes(dir.filePath("s.wav"), QByteArray("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                                                             "\x22\x56\x00\x00\x44\xac\x00\x00\x02\x00\x10\x00"
                                                             "data\x00\x00\x00\x00", 44)));
        QString why;
        if (markersFile == "good") {
            SessionExtras e;
            e.markers = {{1500, "one \u00e9"}, {2500, "two"}};
            QVERIFY(WriteMarkersFile(dir.filePath("s.kvm"), e, why));
        } else if (markersFile == "bad") {
            QVERIFY(WriteBytes(dir.filePath("s.kvm"), "garbage"));
        }
        const QMap<QString, QByteArray> before{{"s.wav", ReadBytes(dir.filePath("s.wav"))},
                                               {"s.kvd", ReadBytes(kvd)},
                                               {"s.kvm", ReadBytes(dir.filePath("s.kvm"))}};
        QString outText, errText;
        QTextStream o(&outText), e(&errText);
        const QString target = out.isEmpty() ? QString() : dir.filePath(out);
        QCOMPARE(RunExportLabels(kvd, target, o, e), status);
        QVERIFY2((outText + errText).contains(says), qPrintable(outText + errText));
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(ReadBytes(dir.filePath(it.key())), it.value());
        const QString written = target.isEmpty() ? dir.filePath("s.txt") : target;
        if (status == 0) {
            QCOMPARE(errText, QString());
            QCOMPARE(ReadBytes(written), markersFile == "good"
                                             ? QByteArray("1.500000\t1.500000\tone \xc3\xa9\n2.500000\t2.500000\ttwo\n")
                                             : QByteArray());
        } else if (!written.endsWith(".wav") && !written.endsWith(".kvm")) {
            QVERIFY(!QFileInfo::exists(written));
        }
        QCOMPARE(RunExportLabels(dir.filePath("missing.kvd"), QString(), o, e), 1);
    }
};

QTEST_MAIN(MarkersFilesTest)
#include "markers_files_test.moc"
