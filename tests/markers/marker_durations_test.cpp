// Markers that last (a span marked): their durations through the markers file, the
// take's working file, the label track and EDF+ (read back through EDFlib), and a
// markers file written before markers could last, read as it was and written back
// byte for byte.

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <edflib.h>
#include <algorithm>

#include "markers/LabelTrack.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkersFile.h"
#include "overview/SessionExport.h"
#include "recording/DataFile.h"

using namespace kv;

namespace {

// Points and spans, with notes a plain text format would break.
std::vector<SessionMarker> Marks()
{
    return {{0, QStringLiteral("start"), 0},
            {1500, QStringLiteral("span\twith a tab"), 2500},
            {1500, QStringLiteral("same start, a point"), 0},
            {4000, QStringLiteral("span \u00e9 to the end"), 1980},
            {61340, QStringLiteral("long after"), 28800000}};
}

// Compares element by element in list order, so a caller must first put both lists in the same
// order when the path under test may reorder markers. On a mismatch, QCOMPARE records the failure
// and returns from this helper only.
void SameMarks(const std::vector<SessionMarker>& got, const std::vector<SessionMarker>& want)
{
    QCOMPARE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        QCOMPARE(got[i].timeMs, want[i].timeMs);
        QCOMPARE(got[i].durationMs, want[i].durationMs);
        QCOMPARE(got[i].note, want[i].note);
    }
}

// A file that cannot be opened reads as an empty byte array, so a missing file and an empty one
// look the same here.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the open succeeded and every byte went out. Truncate keeps an older, longer
// file's tail from surviving.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

class MarkerDurationsTest : public QObject {
    Q_OBJECT
private slots:
    // Of the five markers, three last (2500, 1980 and 28800000 ms) and two are points with
    // duration 0. The count of "duration_ms" keys therefore shows that points write no key at all.
    void markersFile()
    {
        QTemporaryDir dir;
        SessionExtras e;
        e.markers = Marks();
        QString why;
        const QString path = dir.filePath(QStringLiteral("s.kvm"));
        QVERIFY2(WriteMarkersFile(path, e, why), qPrintable(why));
        const QByteArray bytes = ReadBytes(path);
        // Only a marker that lasts has a duration in the file.
        QCOMPARE(bytes.count("\"duration_ms\""), 3);
        SessionExtras back;
        // The reader must give back the same order and the zero durations of the points, which had
        // no key in the file.
        QCOMPARE(ReadMarkersFile(path, back, why), MarkersRead::Read);
        SameMarks(back.markers, e.markers);
    }

    // A file from before: points only, read as they were and written back the same.
    void markersFileFromBefore()
    {
        // Keys sorted by name, four-space indentation and a final newline. MarkersFileBytes has to
        // reproduce all of this exactly, so writing "duration_ms": 0 for points or changing the
        // key order would fail the last check.
        const QByteArray before = "{\n"
                                  "    \"details\": {\n"
                                  "        \"instrument_serial\": \"KV3A12\"\n"
                                  "    },\n"
                                  "    \"kelvane3_markers\": 1,\n"
                                  "    \"markers\": [\n"
                                  "        {\n"
                                  "            \"note\": \"door closed\",\n"
                                  "            \"time_ms\": 61340\n"
                                  "        },\n"
                                  "        {\n"
                                  "            \"note\": \"\",\n"
                                  "            \"time_ms\": 70000\n"
                                  "        }\n"
                                  "    ]\n"
                                  "}\n";
        SessionExtras e;
        QString why;
        QVERIFY2(ParseMarkersFile(before, e, why), qPrintable(why));
        SameMarks(e.markers, {{61340, QStringLiteral("door closed"), 0}, {70000, QString(), 0}});
        QCOMPARE(e.details.instrumentSerial, QStringLiteral("KV3A12"));
        QCOMPARE(MarkersFileBytes(e), before);
    }

    // Each row has a valid time and a duration that is not a whole number of milliseconds that
    // fits: one below zero, one fractional, one given as text, and one (1e300) far past any 64-bit
    // integer.
    void badDurations_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("negative") << QByteArray("{\"time_ms\":1,\"duration_ms\":-5}");
        QTest::newRow("fraction") << QByteArray("{\"time_ms\":1,\"duration_ms\":2.5}");
        QTest::newRow("text") << QByteArray("{\"time_ms\":1,\"duration_ms\":\"5\"}");
        QTest::newRow("huge") << QByteArray("{\"time_ms\":1,\"duration_ms\":1e300}");
    }
    void badDurations()
    {
        QFETCH(QByteArray, marker);
        SessionExtras e;
        QString why;
        // The minimal header around a single marker leaves the duration as the only fault, and the
        // parse must refuse it.
        QVERIFY(!ParseMarkersFile("{\"kelvane3_markers\":1,\"markers\":[" + marker + "]}", e, why));
        QVERIFY2(why.contains(QStringLiteral("marker 1 has no duration")), qPrintable(why));
    }

    // Every marker goes into the take's working file as its own add line. The file is closed
    // before it is read back.
    void takeJournal()
    {
        QTemporaryDir dir;
        const QString path = TakeMarkersPath(dir.path());
        MarkerJournal j;
        QString why;
        QVERIFY(j.start(path, SessionDetails{}, why));
        for (const SessionMarker& m : Marks())
            QVERIFY(j.appendAdd(m, why));
        j.close();
        SessionExtras back;
        QVERIFY(ReadMarkerJournal(path, back));
        std::vector<SessionMarker> want = Marks();
        // Marks() is already in time order, so sorting want changes nothing. Sorting back makes
        // the check independent of the order the working file yields, and stable_sort keeps the
        // two markers at 1500 ms in their written order.
        std::stable_sort(want.begin(), want.end(),
                         [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
        std::stable_sort(back.markers.begin(), back.markers.end(),
                         [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
        SameMarks(back.markers, want);
    }

    void labelTrack()
    {
        // Each line is start, end and note, in seconds with six decimals, where end is start plus
        // duration. For the last marker, 61.34 s plus 28800 s gives 28861.340000. A tab in a note
        // is written as a backslash and t.
        const QByteArray text = LabelTrackText(Marks());
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.at(0), QByteArray("0.000000\t0.000000\tstart"));
        QCOMPARE(lines.at(1), QByteArray("1.500000\t4.000000\tspan\\twith a tab"));
        QCOMPARE(lines.at(4), QByteArray("61.340000\t28861.340000\tlong after"));
        std::vector<SessionMarker> back;
        QString why;
        // Reading back derives each duration from end minus start and turns the escaped tab back
        // into a real one.
        QVERIFY2(ParseLabelTrack(text, back, why), qPrintable(why));
        SameMarks(back, Marks());
    }

    void edf()
    {
        QTemporaryDir dir;
        const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
        // A zeroed first record, then one record every 20 ms from 20 to 8000 ms: 400 readings, an
        // 8-second session.
        QByteArray bytes(kRecordLength, '\0');
        for (int t = 20; t <= 8000; t += 20)
            bytes += EncodeRecord(DataRecord{30000, t, kRecordType});
        QVERIFY(WriteBytes(kvd, bytes));
        SessionExtras e;
        e.markers = Marks();
        // The last marker starts at 61340 ms, past the session's 8000 ms end.
        e.markers.pop_back();  // within the session
        QString out, err;
        QTextStream o(&out), er(&err);
        const QString edf = dir.filePath(QStringLiteral("s.edf"));
        QCOMPARE(RunExportEdf(kvd, edf, o, er, e), kExportOk);
        edf_hdr_struct hdr{};
        // EDFlib returns 0 on success. EDFLIB_READ_ALL_ANNOTATIONS makes every annotation
        // available through edf_get_annotation.
        QCOMPARE(edfopen_file_readonly(QFile::encodeName(edf).constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0);
        std::vector<SessionMarker> back;
        for (long long i = 0; i < hdr.annotations_in_file; ++i) {
            edf_annotation_struct a{};
            QCOMPARE(edf_get_annotation(hdr.handle, int(i), &a), 0);
            // EDFlib gives onset and duration in units of 100 ns, so dividing by 10000 gives
            // milliseconds: 1.5 s is 15000000, which becomes 1500. A negative duration is taken as
            // none, that is 0.
            back.push_back({a.onset / 10000, QString::fromUtf8(a.annotation), a.duration_l < 0 ? 0 : a.duration_l / 10000});
        }
        edfclose_file(hdr.handle);
        std::vector<SessionMarker> want = e.markers;
        want[1].note = QStringLiteral("span with a tab");  // EDF+ text holds no tab
        // The markers among the session's other annotations (holds and the like), in
        // time and then text order in both lists.
        QStringList notes;
        for (const SessionMarker& m : want)
            notes << m.note;
        // Matching is by note text alone, so any other annotation whose text equals a note would
        // stay in the list.
        back.erase(std::remove_if(back.begin(), back.end(), [&](const SessionMarker& m) { return !notes.contains(m.note); }),
                   back.end());
        // Two markers start at 1500 ms, so the note text breaks the tie. Sorting both lists this
        // way makes them comparable entry by entry.
        auto order = [](const SessionMarker& a, const SessionMarker& b) {
            return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.note < b.note;
        };
        std::sort(back.begin(), back.end(), order);
        std::sort(want.begin(), want.end(), order);
        SameMarks(back, want);
    }
};

QTEST_GUILESS_MAIN(MarkerDurationsTest)
#include "marker_durations_test.moc"
