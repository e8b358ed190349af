// Kinds of marker: the kind through the markers file, the take's working file, the label
// track, the CSV and EDF+ (read back through EDFlib); a markers file written before kinds
// read unchanged and written back byte for byte; the kinds' names and colours kept in the
// window preferences; keys 1 to 9 in the Markers list adding markers of those kinds.

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <edflib.h>
#include <algorithm>

#include "exports/BidsEvents.h"
#include "markers/LabelTrack.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkerList.h"
#include "markers/MarkerListWindow.h"
#include "markers/MarkersFile.h"
#include "overview/MarkerKinds.h"
#include "overview/SessionExport.h"
#include "recording/DataFile.h"

using namespace kv;

namespace {

// Plain markers and kinds, one plain note that looks like a kind, one kind without a note.
std::vector<SessionMarker> Marks()
{
    return {{0, QStringLiteral("start"), 0, 0},
            {1500, QStringLiteral("eyes shut"), 0, 3},
            {1500, QStringLiteral("[Kind 2] typed by hand"), 0, 0},
            {2500, QString(), 0, 9},
            {4000, QStringLiteral("span of kind 1"), 1980, 1}};
}

void SameMarks(const std::vector<SessionMarker>& got, const std::vector<SessionMarker>& want)
{
    QCOMPARE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        QCOMPARE(got[i].timeMs, want[i].timeMs);
        QCOMPARE(got[i].durationMs, want[i].durationMs);
        QCOMPARE(got[i].note, want[i].note);
        QCOMPARE(got[i].kind, want[i].kind);
    }
}

void SortByTime(std::vector<SessionMarker>& m)
{
    std::stable_sort(m.begin(), m.end(), [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A session of 8 s of readings.
QString WriteSession(const QTemporaryDir& dir)
{
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QByteArray bytes(kRecordLength, '\0');
    for (int t = 20; t <= 8000; t += 20)
        bytes += EncodeRecord(DataRecord{30000, t, kRecordType});
    return WriteBytes(kvd, bytes) ? kvd : QString();
}

MarkerKinds Named()
{
    MarkerKinds k;
    k.names[3] = QStringLiteral("Blink");
    k.names[9] = QStringLiteral("Door \u00e9");
    k.colors[3] = QColor(0x12, 0x34, 0x56);
    return k;
}

}  // namespace

class MarkerKindsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetUserMarkerKinds(Named()); }
    void cleanup() { SetUserMarkerKinds(MarkerKinds()); }

    void markersFile()
    {
        QTemporaryDir dir;
        SessionExtras e;
        e.markers = Marks();
        QString why;
        const QString path = dir.filePath(QStringLiteral("s.kvm"));
        QVERIFY2(WriteMarkersFile(path, e, why), qPrintable(why));
        // Only a marker of a kind has one in the file.
        QCOMPARE(ReadBytes(path).count("\"kind\""), 3);
        SessionExtras back;
        QCOMPARE(ReadMarkersFile(path, back, why), MarkersRead::Read);
        SameMarks(back.markers, e.markers);
    }

    // A file from before kinds: read as plain markers and written back the same.
    void markersFileFromBefore()
    {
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
                                  "            \"duration_ms\": 2500,\n"
                                  "            \"note\": \"a span\",\n"
                                  "            \"time_ms\": 70000\n"
                                  "        }\n"
                                  "    ]\n"
                                  "}\n";
        SessionExtras e;
        QString why;
        QVERIFY2(ParseMarkersFile(before, e, why), qPrintable(why));
        SameMarks(e.markers, {{61340, QStringLiteral("door closed"), 0, 0}, {70000, QStringLiteral("a span"), 2500, 0}});
        QCOMPARE(MarkersFileBytes(e), before);
    }

    void badKinds_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("ten") << QByteArray("{\"time_ms\":1,\"kind\":10}");
        QTest::newRow("negative") << QByteArray("{\"time_ms\":1,\"kind\":-1}");
        QTest::newRow("fraction") << QByteArray("{\"time_ms\":1,\"kind\":2.5}");
        QTest::newRow("text") << QByteArray("{\"time_ms\":1,\"kind\":\"3\"}");
        QTest::newRow("null") << QByteArray("{\"time_ms\":1,\"kind\":null}");
    }
    void badKinds()
    {
        QFETCH(QByteArray, marker);
        SessionExtras e;
        QString why;
        QVERIFY(!ParseMarkersFile("{\"kelvane3_markers\":1,\"markers\":[" + marker + "]}", e, why));
        QVERIFY2(why.contains(QStringLiteral("marker 1 has no kind")), qPrintable(why));
    }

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
        SortByTime(want);
        SortByTime(back.markers);
        SameMarks(back.markers, want);
    }

    void labelTrack()
    {
        const QByteArray text = LabelTrackText(Marks());
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.at(1), QByteArray("1.500000\t1.500000\t[Blink] eyes shut"));
        // A plain note that looks like a kind is written so that it reads back plain.
        QCOMPARE(lines.at(2), QByteArray("1.500000\t1.500000\t\\[Kind 2] typed by hand"));
        QCOMPARE(lines.at(3), QByteArray("2.500000\t2.500000\t[Door \xc3\xa9] "));
        std::vector<SessionMarker> back;
        QString why;
        QVERIFY2(ParseLabelTrack(text, back, why), qPrintable(why));
        SameMarks(back, Marks());
        // A track written with the default names reads back by them whatever the user's are.
        QVERIFY(ParseLabelTrack(LabelTrackText(Marks(), MarkerKinds()), back, why));
        SameMarks(back, Marks());
        // An unknown name in brackets is part of the note.
        QVERIFY(ParseLabelTrack("1.000000\t1.000000\t[Nothing] x\n", back, why));
        QCOMPARE(back.at(0).kind, 0);
        QCOMPARE(back.at(0).note, QStringLiteral("[Nothing] x"));
    }

    void csv()
    {
        QTemporaryDir dir;
        const QString kvd = WriteSession(dir);
        QVERIFY(!kvd.isEmpty());
        SessionExtras e;
        e.markers = Marks();
        QString out, err;
        QTextStream o(&out), er(&err);
        const QString csv = dir.filePath(QStringLiteral("s.csv"));
        QCOMPARE(RunExportCsv(kvd, csv, o, er, CsvFormat{}, e), kExportOk);
        // Every marker field, split at " | " into notes: a kind's name in brackets before it.
        QStringList fields;
        const QList<QByteArray> lines = ReadBytes(csv).split('\n');
        for (const QByteArray& l : lines.mid(1)) {
            const QList<QByteArray> cells = l.trimmed().split(',');
            if (cells.size() >= 10 && !cells.at(9).isEmpty())
                fields += QString::fromUtf8(cells.at(9)).split(QStringLiteral(" | "));
        }
        std::vector<SessionMarker> back;
        for (QString note : fields) {
            SessionMarker m;
            m.kind = TakeMarkerKindPrefix(note);
            m.note = note;
            back.push_back(m);
        }
        std::vector<SessionMarker> want = Marks();
        SortByTime(want);
        QCOMPARE(back.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // The plain note that looks like a kind is the one a CSV cannot tell apart.
            if (want[i].note.startsWith(QLatin1Char('[')))
                continue;
            QCOMPARE(back[i].kind, want[i].kind);
            QCOMPARE(back[i].note, want[i].note);
        }
    }

    void edf()
    {
        QTemporaryDir dir;
        const QString kvd = WriteSession(dir);
        QVERIFY(!kvd.isEmpty());
        SessionExtras e;
        e.markers = Marks();
        QString out, err;
        QTextStream o(&out), er(&err);
        const QString edf = dir.filePath(QStringLiteral("s.edf"));
        QCOMPARE(RunExportEdf(kvd, edf, o, er, e), kExportOk);
        edf_hdr_struct hdr{};
        QCOMPARE(edfopen_file_readonly(QFile::encodeName(edf).constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0);
        QStringList texts;
        for (long long i = 0; i < hdr.annotations_in_file; ++i) {
            edf_annotation_struct a{};
            QCOMPARE(edf_get_annotation(hdr.handle, int(i), &a), 0);
            texts << QStringLiteral("%1 %2").arg(a.onset / 10000).arg(QString::fromUtf8(a.annotation));
        }
        edfclose_file(hdr.handle);
        QVERIFY2(texts.contains(QStringLiteral("1500 [Blink] eyes shut")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("2500 [Door \u00e9]")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("4000 [Kind 1] span of kind 1")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("0 start")), qPrintable(texts.join('|')));
    }

    // BIDS: trial_type "marker_kind_N" for a kind, "marker" for a plain marker; the
    // description names the kinds the session has and only those.
    void bidsEvents()
    {
        const std::vector<BidsEvent> events = BidsEventsOf(SessionScan{}, Marks());
        QStringList types;
        for (const BidsEvent& e : events)
            types << e.type;
        QCOMPARE(types, (QStringList{"marker", "marker_kind_3", "marker", "marker_kind_9", "marker_kind_1"}));
        const QByteArray json = BidsEventsJson(events);
        QVERIFY(json.contains("\"marker_kind_3\": \"A marker of kind 3 (\\\"Blink\\\")"));
        QVERIFY(!json.contains("marker_kind_2"));
        QVERIFY(!BidsEventsJson().contains("marker_kind"));
    }

    void kindsKeptPerUser()
    {
        QTemporaryDir dir;
        const QString prefs = dir.filePath(QStringLiteral("prefs.ini"));
        // Nothing kept yet: the defaults, nine names and nine distinct colours.
        const MarkerKinds fresh = ReadMarkerKinds(prefs);
        QSet<QRgb> colors;
        for (int k = 1; k <= kMarkerKindCount; ++k) {
            QCOMPARE(fresh.name(k), QStringLiteral("Kind %1").arg(k));
            colors.insert(fresh.color(k).rgb());
        }
        QCOMPARE(colors.size(), kMarkerKindCount);
        WriteMarkerKinds(prefs, Named());
        const MarkerKinds back = ReadMarkerKinds(prefs);
        QCOMPARE(back.name(3), QStringLiteral("Blink"));
        QCOMPARE(back.name(9), QStringLiteral("Door \u00e9"));
        QCOMPARE(back.color(3), QColor(0x12, 0x34, 0x56));
        QCOMPARE(back.name(4), QStringLiteral("Kind 4"));
    }

    // Keys 1 to 9 in the list add a marker of that kind; while a note is written they are text.
    void listKeys()
    {
        MarkerList list;
        list.add(100, QStringLiteral("first"));
        MarkerListWindow w(list);
        int nextMs = 200;
        w.addKindMarker = [&](int kind) { list.add(nextMs += 100, QString(), 0, kind); };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(w.tblMarkers, Qt::Key_3);
        QTest::keyClick(w.tblMarkers, Qt::Key_9);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.at(1).kind, 3);
        QCOMPARE(list.at(2).kind, 9);
        // The number cell in the kind's colour.
        QCOMPARE(w.tblMarkers->model()->index(1, MarkerTableModel::Number).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(0x12, 0x34, 0x56));
        // Filtered to kind 3: the others hidden, indexes unchanged.
        w.showKind(3);
        QVERIFY(w.tblMarkers->isRowHidden(0));
        QVERIFY(!w.tblMarkers->isRowHidden(1));
        QVERIFY(w.tblMarkers->isRowHidden(2));
        QCOMPARE(w.cboKind->currentText(), QStringLiteral("3 \u00b7 Blink"));
        w.showKind(-1);
        QVERIFY(!w.tblMarkers->isRowHidden(0));
        // Writing a note: digits are text.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.tblMarkers; }, 2000));
        w.selectMarker(0);
        QTest::keyClick(w.tblMarkers, Qt::Key_F2);
        QVERIFY(w.tblMarkers->writingNote());
        QApplication::processEvents();
        for (char c : {'4', '2'}) {
            QTest::keyClick(QApplication::focusWidget(), c);
            QApplication::processEvents();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.at(0).note, QStringLiteral("42"));
    }
};

QTEST_MAIN(MarkerKindsTest)
#include "marker_kinds_test.moc"
