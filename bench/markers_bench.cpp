// Markers on a long session: 10,000 markers with notes on an 8-hour session at 50
// readings per second (1,440,000 records). Prints the time to open its markers file
// (read and check it, fill the marker list), to show the list window with every row,
// to load the session's data for the overview beside it, and what one change costs
// while the list is that long: the markers file saved whole after an edit of a loaded
// pair, and one line appended to a take's working file. Goal: open <= 0.5 s.
//
//   markers_bench [markers] [records]

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "BenchSupport.h"
#include "LongSession.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkerListWindow.h"
#include "markers/MarkersFile.h"
#include "markers/SessionMarkers.h"
#include "overview/SessionSeries.h"

using namespace kv;

namespace {

void Print(const char* what, const std::vector<double>& ms)
{
    std::printf("%-46s n=%3zu  median %8.2f ms  p99 %8.2f ms  max %8.2f ms\n", what, ms.size(),
                kvbench::Percentile(ms, 0.5), kvbench::Percentile(ms, 0.99), kvbench::Percentile(ms, 1.0));
}

double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int markerCount = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int records = argc > 2 ? std::atoi(argv[2]) : 1440000;
    QTemporaryDir dir;
    const QString kvd = dir.filePath("long.kvd");
    const QString kvm = MarkersFileFor(kvd);

    // The session and its markers: spread over its length, notes of a few words with
    // now and then a line break, a tab or a letter outside ASCII.
    {
        QFile f(kvd);
        if (!f.open(QIODevice::WriteOnly) || f.write(kvbench::LongSession(records)) < 0)
            return 1;
    }
    SessionExtras e;
    e.details.start = QDateTime::currentDateTime();
    e.details.instrumentSerial = "KV3A12";
    e.details.programVersion = "Kelvane 3";
    std::mt19937 rng(11);
    std::uniform_int_distribution<int64_t> when(0, int64_t(records) * 20);
    for (int i = 0; i < markerCount; ++i)
        e.markers.push_back({when(rng), QStringLiteral("note %1: door closed\tlight off%2").arg(i).arg(
                                            i % 7 == 0 ? QStringLiteral("\nGr\u00fc\u00dfe") : QString())});
    QString why;
    if (!WriteMarkersFile(kvm, e, why))
        return 1;
    std::printf("%d markers on a session of %d records (%.1f h); markers file %.0f KB, data file %.1f MB\n",
                markerCount, records, records / 50.0 / 3600.0, QFileInfo(kvm).size() / 1024.0,
                QFileInfo(kvd).size() / 1048576.0);

    std::vector<double> read, open, window, series, save, append;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        SessionExtras back;
        if (ReadMarkersFile(kvm, back, why) != MarkersRead::Read || back.markers.size() != e.markers.size())
            return 2;
        read.push_back(Ms(t));

        // What Load does for the markers: read the file, fill the list (sorted).
        SessionMarkers markers(MarkerHooks{});
        t.restart();
        markers.pairLoaded(kvd);
        open.push_back(Ms(t));
        if (markers.list().count() != markerCount)
            return 3;

        // The list window with every row, shown and laid out.
        t.restart();
        {
            MarkerListWindow list(markers.list());
            list.show();
            list.tblMarkers->scrollToBottom();
            QCoreApplication::processEvents();
            window.push_back(Ms(t));
        }

        // One change of a loaded pair's markers: the file is saved whole.
        t.restart();
        markers.list().editNote(round, QStringLiteral("edited %1").arg(round));
        save.push_back(Ms(t));

        if (round < 5) {
            SessionSeries s;
            t.restart();
            if (!LoadSeries(kvd, s, why))
                return 4;
            series.push_back(Ms(t));
        }
    }
    MarkerJournal journal;
    if (!journal.start(dir.filePath("tmp_markers.log"), e.details, why))
        return 5;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        journal.appendAdd(SessionMarker{i * 1000, QString()}, why);
        append.push_back(Ms(t));
    }
    Print("read the markers file", read);
    Print("open: markers file read, list filled", open);
    Print("list window shown with every row", window);
    Print("edit of a loaded pair: markers file saved", save);
    Print("marker added while recording: line appended", append);
    Print("(beside it) the session's data for the overview", series);
    std::printf("goal: open <= 500 ms: %s (median %.1f ms)\n",
                kvbench::Percentile(open, 0.5) <= 500 ? "met" : "NOT met", kvbench::Percentile(open, 0.5));
    return 0;
}
