// The BIDS export: the events file against the markers file and the session's events,
// note by note; the dial's samples; a second session beside the first; nothing replaced
// without a question (the window) or at all (the command line); the validator's verdict.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "exports/BidsDataset.h"
#include "exports/BidsEvents.h"
#include "exports/BidsExport.h"
#include "exports/BidsNames.h"
#include "exports/BidsPhysio.h"
#include "exports/GzipFile.h"
#include "exports_test_util.h"
#include "overview/SessionCsv.h"
#include "overview/SessionRecords.h"
#include "overview/SessionScan.h"
#include "platform/Dialogs.h"

using namespace kv;
using kvtest::RunProgram;

namespace {

// Path stem, under the dataset folder, of the files written for subject P01, session 1 and task
// meter; each check appends its own suffix such as _events.tsv.
const QString kBeh1 = QStringLiteral("sub-P01/ses-1/beh/sub-P01_ses-1_task-meter");

// Markers at distinct times with the hard notes, two at one time, one before the first
// reading.
SessionExtras HardExtras()
{
    // The markers are pushed out of time order, so the export has to sort them. The eight notes
    // fall at 2000, 3700, 5400 … ms, two notes share 5000 ms, and the last marker is at 40 ms,
    // before WavyRecords' first reading at 150 ms.
    SessionExtras e;
    e.details = kvtest::FixtureDetails();
    const QStringList notes = kvtest::HardNotes();
    for (int i = 0; i < notes.size(); ++i)
        e.markers.push_back({2000 + i * 1700, notes.at(i)});
    e.markers.push_back({5000, QStringLiteral("first of two at 5 s")});
    e.markers.push_back({5000, QStringLiteral("second of two at 5 s")});
    e.markers.push_back({40, QStringLiteral("before the first reading")});
    return e;
}

// ScanSession's result and error are not looked at here. Callers check what the scan holds; the
// events test, for example, asserts that every event list is non-empty.
SessionScan ScanOf(const QString& kvd, int64_t markers)
{
    FileRecords records(kvd);
    SessionScan scan;
    QString error;
    ScanSession(records, markers, scan, error);
    return scan;
}

// Empty lines are skipped, so the file's final line break adds no row. A row has one field more
// than it has tabs, so a tab left unescaped in a note shows up as an extra column.
QList<QStringList> TsvRows(const QByteArray& bytes)
{
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char('\t'));
    return rows;
}

// Unreadable or non-object JSON gives an empty object, so a missing file fails at the key
// comparisons rather than here.
QJsonObject JsonOf(const QString& path)
{
    return QJsonDocument::fromJson(kvtest::readAll(path)).object();
}

}  // namespace

class BidsExportTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a session file name with the subject label expected from it. The label keeps
    // only ASCII letters and digits, so "Müller-02_b" becomes "Mller02b", and a name with none
    // left falls back to "01".
    void labels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("subject");
        QTest::newRow("spaces") << "Session 1.kvd" << "Session1";
        QTest::newRow("punctuation and umlaut") << "Müller-02_b.kvd" << "Mller02b";
        QTest::newRow("nothing left") << "---.kvd" << "01";
        QTest::newRow("dots in the name") << "a.b.c.kvd" << "abc";
    }
    void labels()
    {
        QFETCH(QString, file);
        QFETCH(QString, subject);
        QCOMPARE(DefaultBidsSubject(file), subject);
        // Every default label has to pass BidsLabelFault. A dash or an empty label gets a fault
        // text back.
        QVERIFY(BidsLabelFault(subject, QStringLiteral("x")).isEmpty());
        QVERIFY(!BidsLabelFault(QStringLiteral("a-b"), QStringLiteral("x")).isEmpty());
        QVERIFY(!BidsLabelFault(QString(), QStringLiteral("x")).isEmpty());
        // The session label is the start time as yyyyMMdd'T'HHmmss, with the 250 ms dropped.
        QCOMPARE(DefaultBidsSession(QDateTime(QDate(2024, 5, 1), QTime(10, 15, 3, 250))), QStringLiteral("20240501T101503"));
    }

    // Every marker of the markers file and every event the session's scan finds is a
    // line of the events file, in time order, each note whole and readable back.
    void eventsMatchMarkersAndSessionEvents()
    {
        QTemporaryDir dir;
        const SessionExtras extras = HardExtras();
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("hard"), extras);
        QVERIFY(!kvd.isEmpty());
        const QString ds = dir.filePath(QStringLiteral("ds"));
        // The program runs as a child process with no display. On a non-zero status its stderr is
        // shown.
        const kvtest::Run run = RunProgram({"--export-bids", kvd, ds, "--subject", "P01", "--session", "1"});
        QVERIFY2(run.status == 0, qPrintable(run.err));

        const QList<QStringList> rows = TsvRows(kvtest::readAll(ds + QLatin1Char('/') + kBeh1 + "_events.tsv"));
        QVERIFY(!rows.isEmpty());
        // The first row is the header: onset, duration, trial_type, note.
        QCOMPARE(rows.first(), (QStringList{"onset", "duration", "trial_type", "note"}));
        // The stable sort keeps "first of two" before "second of two" at 5000 ms, matching the
        // order the file must keep for markers with equal times.
        std::vector<SessionMarker> markers = extras.markers;
        std::stable_sort(markers.begin(), markers.end(),
                         [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
        // The marker count passed to the scan does not affect its event lists, which are all that
        // is compared here.
        const SessionScan scan = ScanOf(kvd, 0);
        // The fixture has to produce every kind of event; otherwise the list comparisons below
        // would pass on empty lists.
        QVERIFY(!scan.events.falls.empty() && !scan.events.holds.empty() && !scan.events.linkLosses.empty()
                && !scan.events.gaps.empty());

        // Index into the sorted markers. Each marker row of the file must be the next one.
        size_t marker = 0;
        QMap<QString, QList<QPair<QString, QString>>> events;  // type -> (onset, duration) in file order
        double lastOnset = -1;
        // Row 0 is the header. Marker rows are checked against the sorted markers; every other row
        // is grouped by trial_type in file order.
        for (int i = 1; i < rows.size(); ++i) {
            const QStringList& r = rows.at(i);
            QCOMPARE(r.size(), 4);  // no tab or line break of a note leaks into the table
            // Onsets never decrease down the file.
            QVERIFY2(r[0].toDouble() >= lastOnset, qPrintable(r.join(' ')));
            lastOnset = r[0].toDouble();
            if (r[2] == QLatin1String("marker")) {
                QVERIFY(marker < markers.size());
                const SessionMarker& m = markers[marker++];
                // A marker's onset is written the same way CsvSecondsText writes the CSV export's
                // seconds.
                QCOMPARE(r[0], QString::fromLatin1(CsvSecondsText(m.timeMs)));
                QCOMPARE(r[1], QStringLiteral("0"));
                // BidsNoteFromField undoes the escaping. The empty note, written as n/a, has to
                // read back as empty.
                QCOMPARE(BidsNoteFromField(r[3]), m.note);
                // The Windows note's "\r\n" has to appear escaped, never as a raw carriage return.
                QVERIFY(!r[3].contains(QLatin1Char('\r')));
            } else {
                events[r[2]] << qMakePair(r[0], r[1]);
            }
        }
        // Every marker was met exactly once: none is missing and none is extra.
        QCOMPARE(marker, markers.size());

        // The escapes are the ones the events file's description names.
        const QString all = QString::fromUtf8(kvtest::readAll(ds + QLatin1Char('/') + kBeh1 + "_events.tsv"));
        // Tab, line feed and carriage return become \t, \n and \r, and a backslash is doubled.
        QVERIFY(all.contains(QStringLiteral("\tmarker\ttab\\there\n")));
        QVERIFY(all.contains(QStringLiteral("\tmarker\tline one\\nline two\n")));
        QVERIFY(all.contains(QStringLiteral("\tmarker\twindows\\r\\nline\n")));
        QVERIFY(all.contains(QStringLiteral("\tmarker\tback\\\\slash and \\\\t written out\n")));
        // Letters beyond ASCII, including the one beyond the 16-bit plane, are written as UTF-8
        // without escaping.
        QVERIFY(all.contains(QStringLiteral("\tmarker\tGrüße \u2713 \u65e5\u672c \U0001F600\n")));
        // An empty note is written as n/a.
        QVERIFY(all.contains(QStringLiteral("\tmarker\tn/a\n")));
        // The 500-character note is written whole, not cut.
        QVERIFY(all.contains(QStringLiteral("\tmarker\t") + kvtest::HardNotes().last() + QLatin1Char('\n')));
        // The two markers at 5000 ms keep the order they were given in.
        QVERIFY(all.indexOf(QStringLiteral("first of two")) < all.indexOf(QStringLiteral("second of two")));

        // Turns each span of the scan into (onset, duration) text, the duration coming from
        // durationMs.
        auto spans = [](const auto& list) {
            QList<QPair<QString, QString>> out;
            for (const auto& s : list)
                out << qMakePair(QString::fromLatin1(CsvSecondsText(s.startMs)),
                                 QString::fromLatin1(CsvSecondsText(s.durationMs())));
            return out;
        };
        QList<QPair<QString, QString>> falls;
        // A counted fall is an instant, so its duration is written as 0.
        for (const CountedFall& f : scan.events.falls)
            falls << qMakePair(QString::fromLatin1(CsvSecondsText(f.timeMs)), QStringLiteral("0"));
        QCOMPARE(events.value("bd_fall"), falls);
        QCOMPARE(events.value("body_motion_hold"), spans(scan.events.holds));
        QCOMPARE(events.value("link_loss"), spans(scan.events.linkLosses));
        QCOMPARE(events.value("gap"), spans(scan.events.gaps));
        // The counts of fall and gap rows agree with the scan's summary figures.
        QCOMPARE(int64_t(events.value("bd_fall").size()), scan.summary.bdFalls);
        QCOMPARE(int64_t(events.value("gap").size()), scan.summary.gaps);
        // Exactly four trial types appear besides marker.
        QCOMPARE(events.size(), 4);

        // The sidecar describes each of the four columns.
        const QJsonObject sidecar = JsonOf(ds + QLatin1Char('/') + kBeh1 + "_events.json");
        for (const char* column : {"onset", "duration", "trial_type", "note"})
            QVERIFY2(sidecar.contains(QLatin1String(column)), column);
        // QJsonObject::keys returns its keys sorted, so this list is alphabetical, not in file
        // order.
        QCOMPARE(sidecar["trial_type"].toObject()["Levels"].toObject().keys(),
                 (QStringList{"bd_fall", "body_motion_hold", "gap", "link_loss", "marker"}));
    }

    // The dial at 50 samples a second, gzip-compressed, and what its sidecar says.
    void physioSamplesTheDial()
    {
        QTemporaryDir dir;
        const SessionExtras extras = HardExtras();
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("hard"), extras);
        const QString ds = dir.filePath(QStringLiteral("ds"));
        QCOMPARE(RunProgram({"--export-bids", kvd, ds, "--subject", "P01", "--session", "1"}).status, 0);
        // The physio file takes the recording-meter entity and is gzip-compressed.
        const QByteArray gz = kvtest::readAll(ds + QLatin1Char('/') + kBeh1 + "_recording-meter_physio.tsv.gz");
        QVERIFY(gz.startsWith("\x1f\x8b"));  // gzip's own header, not zlib's
        bool ok = false;
        // ok reports whether decompression succeeded.
        const QList<QStringList> rows = TsvRows(Gunzip(gz, &ok));
        QVERIFY(ok);
        const SessionScan scan = ScanOf(kvd, 0);
        // One row per 20 ms sample over the session's duration, with no header row.
        QCOMPARE(int64_t(rows.size()), BidsSamplesFor(scan.summary.durationMs));
        const std::vector<DataRecord> recs = kvtest::WavyRecords();
        // Sample k stands for 20k ms; the readings are stamped 10 ms before a sample's time.
        auto at = [&rows](int ms) { return rows.at(ms / 20).join(QLatin1Char('\t')); };
        // Sample 0, at 0 ms, comes before the first reading at 150 ms, so both columns are n/a.
        QCOMPARE(at(0), QStringLiteral("n/a\tn/a"));      // before the first reading (150 ms)
        // Reading 0 is stamped 150 ms and stands at sample 160 ms. It is 30000 because at i = 0
        // the triangle term is 0 and the fall term is clamped to 0.
        QCOMPARE(at(160), QStringLiteral("3.4175\t30000"));  // reading 0 stands at 160 ms
        // Reading 1, stamped 170 ms, fills the sample at 180 ms (row 9). The dial is written with
        // four decimals, the reading as an integer.
        QCOMPARE(at(recs[1].Rec_Time + 10), QStringLiteral("%1\t%2").arg(DialOf(recs[1].Rec_Reading), 0, 'f', 4).arg(recs[1].Rec_Reading));
        // Reading 702 is stamped 150 + 702·20 = 14190 ms, so its sample is row 710. Its value of 0
        // gives a reading of 0 but a dial of n/a.
        QCOMPARE(at(recs[702].Rec_Time + 10), QStringLiteral("n/a\t0"));  // the link lost
        // Reading 999 is at 20130 ms and reading 1000 at 21050 ms. The sample at 20230 ms (row
        // 1011) lies in that 900 ms gap, so it has neither value.
        QCOMPARE(at(recs[999].Rec_Time + 100), QStringLiteral("n/a\tn/a"));  // in the gap
        // The first reading after the gap, 21050 ms, fills the sample at 21060 ms (row 1053).
        QCOMPARE(at(recs[1000].Rec_Time + 10), QStringLiteral("%1\t%2").arg(DialOf(recs[1000].Rec_Reading), 0, 'f', 4).arg(recs[1000].Rec_Reading));
        for (const QStringList& r : rows)
            QCOMPARE(r.size(), 2);

        const QJsonObject json = JsonOf(ds + QLatin1Char('/') + kBeh1 + "_recording-meter_physio.json");
        // 50 Hz matches the 20 ms sample step, and StartTime 0 puts sample 0 at the session's time
        // zero.
        QCOMPARE(json["SamplingFrequency"].toInt(), 50);
        QCOMPARE(json["StartTime"].toDouble(), 0.0);
        QCOMPARE(json["Columns"].toArray(), (QJsonArray{"dial", "reading"}));
        QCOMPARE(json["dial"].toObject()["Units"].toString(), QStringLiteral("arbitrary"));
        // The device and version fields are copied from the session details the markers file
        // holds.
        QCOMPARE(json["ManufacturersModelName"].toString(), extras.details.instrumentModel);
        QCOMPARE(json["DeviceSerialNumber"].toString(), extras.details.instrumentSerial);
        QCOMPARE(json["SoftwareVersions"].toString(), extras.details.firmwareVersion);
        QCOMPARE(json["RecordedWith"].toString(), extras.details.programVersion);
        QVERIFY(json["ExportedBy"].toString().startsWith(QStringLiteral("Kelvane 3 ")));

        // The session's own files, byte for byte, under sourcedata.
        const QString source = ds + QStringLiteral("/sourcedata/") + kBeh1;
        for (const char* ext : {".kvd", ".wav", ".kvm"})
            QCOMPARE(kvtest::readAll(source + QLatin1String(ext)),
                     kvtest::readAll(dir.filePath(QStringLiteral("hard")) + QLatin1String(ext)));
    }

    // A second session of a subject goes beside the first; the dataset's own files keep
    // what a lab wrote in them; the same session again is refused and nothing changes.
    void secondSessionBesideTheFirst()
    {
        // The second session has the same details but starts seven days later and has one marker.
        // Both are written as P01 in separate folders, so both get the default subject P01.
        QTemporaryDir dir;
        SessionExtras one = HardExtras();
        SessionExtras two;
        two.details = kvtest::FixtureDetails();
        two.details.start = two.details.start.addDays(7);
        two.markers = {{3000, QStringLiteral("week two")}};
        const QString a = kvtest::WritePair(dir.path(), QStringLiteral("P01"), one);
        QDir().mkpath(dir.filePath(QStringLiteral("second")));
        const QString b = kvtest::WritePair(dir.filePath(QStringLiteral("second")), QStringLiteral("P01"), two);
        const QString ds = dir.filePath(QStringLiteral("ds"));
        QDir().mkpath(ds);
        // participants.tsv and dataset_description.json are written before any export, as a lab
        // would have them, so the test can see whether the export keeps them.
        QVERIFY(kvtest::writeFileBytes(ds + "/participants.tsv", "participant_id\tage\nsub-X9\t41\n"));
        const QByteArray description = "{\"Name\": \"Our lab\", \"BIDSVersion\": \"1.9.0\", \"Authors\": [\"A. B.\"]}\n";
        QVERIFY(kvtest::writeFileBytes(ds + "/dataset_description.json", description));

        // Without --subject and --session, the labels come from the file name (P01) and from each
        // start time, so the two sessions get different session folders.
        const kvtest::Run first = RunProgram({"--export-bids", a, ds});
        QVERIFY2(first.status == 0, qPrintable(first.err));
        const kvtest::Run second = RunProgram({"--export-bids", b, ds});
        QVERIFY2(second.status == 0, qPrintable(second.err));
        const QString s1 = ds + "/sub-P01/ses-20240501T101503/beh/sub-P01_ses-20240501T101503_task-meter_events.tsv";
        const QString s2 = ds + "/sub-P01/ses-20240508T101503/beh/sub-P01_ses-20240508T101503_task-meter_events.tsv";
        QVERIFY(kvtest::readAll(s1).contains("before the first reading"));
        QVERIFY(kvtest::readAll(s2).contains("week two"));
        // The export appends one row for P01 with n/a, even though P01 was exported twice, and
        // keeps the lab's row.
        QCOMPARE(kvtest::readAll(ds + "/participants.tsv"), QByteArray("participant_id\tage\nsub-X9\t41\nsub-P01\tn/a\n"));
        // An existing dataset description is left byte for byte as it was.
        QCOMPARE(kvtest::readAll(ds + "/dataset_description.json"), description);

        // Content and modification time are both recorded, so the check below shows that the file
        // was not even rewritten.
        const QByteArray before = kvtest::readAll(s1);
        const QDateTime changed = QFileInfo(s1).lastModified();
        const kvtest::Run again = RunProgram({"--export-bids", a, ds});
        // Exporting the same session again exits with 1, says "already" on stderr, prints nothing
        // on stdout and touches nothing.
        QCOMPARE(again.status, 1);
        QVERIFY2(again.err.contains(QStringLiteral("already")), qPrintable(again.err));
        QVERIFY(again.out.isEmpty());
        QCOMPARE(kvtest::readAll(s1), before);
        QCOMPARE(QFileInfo(s1).lastModified(), changed);
    }

    // What the command line refuses, and that it then writes nothing.
    void commandLineRefusals_data()
    {
        // Status 2 is for a wrong command line and 1 for a file that cannot be used. When message
        // is itself a placeholder, the error must name that file instead.
        QTest::addColumn<QStringList>("args");  // SESSION and DS stand for the paths
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no dataset folder") << QStringList{"--export-bids", "SESSION"} << 2 << "dataset's folder";
        QTest::newRow("subject with a dash") << QStringList{"--export-bids", "SESSION", "DS", "--subject", "p-1"} << 2 << "letters and digits";
        QTest::newRow("empty task") << QStringList{"--export-bids", "SESSION", "DS", "--task", ""} << 2 << "letters and digits";
        QTest::newRow("session without the export") << QStringList{"--export-csv", "SESSION", "--session", "1"} << 2 << "goes with --export-bids";
        QTest::newRow("sound file for data file") << QStringList{"--export-bids", "SOUND", "DS"} << 1 << "SOUND";
        QTest::newRow("missing session") << QStringList{"--export-bids", "NOWHERE", "DS"} << 1 << "NOWHERE";
        QTest::newRow("dataset is a file") << QStringList{"--export-bids", "SESSION", "SOUND"} << 1 << "not a folder";
    }
    void commandLineRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("s"), HardExtras());
        const QString ds = dir.filePath(QStringLiteral("ds"));
        const QMap<QString, QString> paths{{"SESSION", kvd}, {"DS", ds}, {"SOUND", dir.filePath("s.wav")},
                                           {"NOWHERE", dir.filePath("none.kvd")}};
        QString shown = message;
        // Swaps each placeholder for its path. If the expected message is that placeholder, the
        // error must contain the file's name, for example none.kvd for NOWHERE.
        for (QString& a : args) {
            if (paths.contains(a)) {
                if (a == message)
                    shown = QFileInfo(paths[a]).fileName();
                a = paths[a];
            }
        }
        const kvtest::Run run = RunProgram(args);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(shown), qPrintable(run.err));
        // In every refused case the dataset folder is never created.
        QVERIFY(!QFileInfo::exists(ds));
    }

    // The window asks for the labels with the defaults filled in, and asks before it
    // replaces a session's files: Cancel leaves them, OK replaces them.
    void windowAsksBeforeReplacing()
    {
        // ScriptedDialogs answers each question from its queues in order and records what was
        // asked.
        QTemporaryDir dir;
        SessionExtras extras = HardExtras();
        // The space in "Session 7" is why the default subject offered is Session7.
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("Session 7"), extras);
        const QString ds = dir.filePath(QStringLiteral("lab data"));
        ScriptedDialogs d;
        QStringList wrote;
        auto note = [&wrote](const QString& n) { wrote << n; };

        // The four answers are the dataset folder, subject, session and task.
        d.fieldsAnswers.push_back(QStringList{ds, "Session7", "20240501T101503", "meter"});
        ExportBidsDataset(d, kvd, note, extras);
        QCOMPARE(d.fieldsAsked.size(), size_t(1));
        const FieldsRequest& asked = d.fieldsAsked.front();
        QCOMPARE(asked.fields.size(), size_t(4));
        // The folder offered by default is BIDS, beside the session file, and its field is marked
        // as a folder.
        QCOMPARE(asked.fields[0].initial, QDir(dir.path()).filePath(QStringLiteral("BIDS")));
        QVERIFY(asked.fields[0].folder);
        QCOMPARE(asked.fields[1].initial, QStringLiteral("Session7"));
        QCOMPARE(asked.fields[2].initial, QStringLiteral("20240501T101503"));
        QCOMPARE(asked.fields[3].initial, QStringLiteral("meter"));
        // The first export has nothing to replace, so no question is asked and the note callback
        // runs once.
        QVERIFY(d.messages.empty());
        QCOMPARE(wrote.size(), 1);
        const QString events = ds + "/sub-Session7/ses-20240501T101503/beh/sub-Session7_ses-20240501T101503_task-meter_events.tsv";
        QVERIFY(kvtest::readAll(events).contains("plain note"));

        // Markers are changed before the export is repeated, so replacing would show in the events
        // file.
        extras.markers = {{1000, QStringLiteral("edited later")}};
        d.fieldsAnswers.push_back(QStringList{ds, "Session7", "20240501T101503", "meter"});
        // This answers the replace question with Cancel.
        d.messageAnswers.push_back(MsgResult::Cancel);
        ExportBidsDataset(d, kvd, note, extras);
        QCOMPARE(d.messages.size(), size_t(1));
        // The question offers OK and Cancel, with Cancel the default, and its detail lists the
        // files that would be replaced.
        QCOMPARE(d.messages.back().buttons, MsgButtons::OKCancel);
        QVERIFY(d.messages.back().cancelIsDefault);
        QVERIFY(d.messages.back().detail.contains(QStringLiteral("_events.tsv")));
        // After Cancel, the old events stay and no new note is reported.
        QVERIFY(kvtest::readAll(events).contains("plain note"));
        QCOMPARE(wrote.size(), 1);

        // This time the answer is OK, so the files are replaced with the edited markers.
        d.fieldsAnswers.push_back(QStringList{ds, "Session7", "20240501T101503", "meter"});
        d.messageAnswers.push_back(MsgResult::OK);
        ExportBidsDataset(d, kvd, note, extras);
        QVERIFY(kvtest::readAll(events).contains("edited later"));
        QVERIFY(!kvtest::readAll(events).contains("plain note"));
        QCOMPARE(wrote.size(), 2);

        // A label the format does not take is said so; nothing is written.
        d.fieldsAnswers.push_back(QStringList{ds, "Session 7", "2", "meter"});
        // The subject "Session 7" has a space, so the whole export is refused, including the
        // session folder for "2".
        ExportBidsDataset(d, kvd, note, extras);
        QVERIFY(d.messages.back().text.contains(QStringLiteral("letters and digits")));
        QVERIFY(!QFileInfo::exists(ds + "/sub-Session 7"));
        QVERIFY(!QFileInfo::exists(ds + "/sub-Session7/ses-2"));
    }

    // The BIDS validator accepts a dataset of two sessions of one subject with no error.
    void validatorAcceptsTwoSessions()
    {
        // The validator is looked for under the tree named by KV_SOURCE_DIR. If it is missing the
        // test fails with a hint rather than being skipped.
        const QString validator = qEnvironmentVariable("KV_SOURCE_DIR")
            + QStringLiteral("/tools/bids-validator/node_modules/.bin/bids-validator");
        QVERIFY2(QFileInfo(validator).isExecutable(),
                 qPrintable(validator + QStringLiteral(" is missing: scripts/install-deps.sh installs it")));
        QTemporaryDir dir;
        SessionExtras two;
        two.details = kvtest::FixtureDetails();
        // The second session's note holds a tab, so the validator also sees an escaped note.
        two.markers = {{3000, QStringLiteral("week two\tsecond visit")}};
        // Both files lie in one folder under different names. The explicit labels put them under
        // one subject as sessions 1 and 2.
        const QString a = kvtest::WritePair(dir.path(), QStringLiteral("a"), HardExtras());
        const QString b = kvtest::WritePair(dir.path(), QStringLiteral("b"), two);
        const QString ds = dir.filePath(QStringLiteral("ds"));
        QCOMPARE(RunProgram({"--export-bids", a, ds, "--subject", "01", "--session", "1"}).status, 0);
        QCOMPARE(RunProgram({"--export-bids", b, ds, "--subject", "01", "--session", "2"}).status, 0);

        int status = -1;
        // The --json report is parsed below; status receives the validator's exit code.
        const QByteArray out = kvtest::ToolOutput(validator, {QStringLiteral("--json"), ds}, &status);
        const QJsonObject report = QJsonDocument::fromJson(out).object();
        // When the output is not a JSON report, its first 2000 bytes are shown.
        QVERIFY2(report.contains(QStringLiteral("issues")), out.left(2000).constData());
        const QJsonArray errors = report["issues"].toObject()["errors"].toArray();
        // Any error fails the test and the errors are printed. The exit status has to be 0 as
        // well.
        QVERIFY2(errors.isEmpty(), QJsonDocument(errors).toJson().left(4000).constData());
        QCOMPARE(status, 0);
        const QJsonObject summary = report["summary"].toObject();
        // The summary has to see one subject, two sessions, and both the events and physio data
        // types.
        QCOMPARE(summary["subjects"].toArray().size(), 1);
        QCOMPARE(summary["sessions"].toArray().size(), 2);
        QVERIFY(summary["dataTypes"].toArray().contains(QJsonValue("events")));
        QVERIFY(summary["dataTypes"].toArray().contains(QJsonValue("physio")));
        // Warnings are only logged, by their key, not counted as failures.
        QStringList warnings;
        for (const QJsonValue& w : report["issues"].toObject()["warnings"].toArray())
            warnings << w.toObject()["key"].toString();
        qInfo("validator warnings: %s", qPrintable(warnings.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(BidsExportTest)
#include "bids_export_test.moc"
