// The markers' files on real files in a temporary folder: the markers file beside a pair
// (written, read back, refused when it is not one), the take's working file (read back
// after a program died in the middle of a line), and the label track (its exact form,
// read back, and the command line's export).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "markers/LabelTrack.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkersFile.h"
#include "recording/DataFile.h"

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
        // Taken up again after the recovery: the cut line is ended, new lines count.
        QVERIFY(j.reopen(path, why));
        QVERIFY(j.appendAdd({500, "after"}, why));
        QVERIFY(ReadMarkerJournal(path, e, &lines));
        QCOMPARE(e.markers.size(), size_t(3));
        QCOMPARE(e.markers[0].note, QString("after"));
        QVERIFY(!ReadMarkerJournal(dir.filePath("none.log"), e));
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
