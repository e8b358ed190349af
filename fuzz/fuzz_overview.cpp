// Arbitrary bytes as a ".kvd" data file through the session overview: the replay of
// holds and BD falls, the columns at the whole-session zoom and far in (a stretch of a
// deep level), the scan and CSV text of the exports and the painted picture. It must
// never crash or hang; bytes that are not a data file are refused by the scan, and
// otherwise the CSV holds one line per whole record after its header.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>

#include "overview/OverviewColumns.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionCsv.h"
#include "overview/SessionRecords.h"
#include "overview/SessionScan.h"
#include "overview/SessionSeries.h"
#include "overview/SessionSummary.h"

using namespace kv;

namespace {
QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_overview";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept for the life of the process: destroyed at exit it would leave Qt's font
    // cache pointing at faces it no longer reaches, which the leak check reports.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}
}  // namespace

// The font library keeps its caches for the life of the process: not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    SessionSeries s;
    SeriesFromBytes(reinterpret_cast<const char*>(data), static_cast<qint64>(size), s);

    ByteRecords records(reinterpret_cast<const char*>(data), static_cast<qint64>(size), QStringLiteral("fuzz.kvd"));
    SessionScan scan;
    QString error;
    if (ScanSession(records, 1, scan, error)) {
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        const std::vector<SessionMarker> markers = {{size > 0 ? int64_t(data[0]) * 40 : 0, QStringLiteral("m")}};
        if (!WriteSessionCsv(records, scan, markers, CsvFormat::Semicolon(), csv, error))
            std::abort();
        if (csv.data().count('\n') != scan.summary.readings + 1 || scan.summary.readings != s.size())
            std::abort();
        (void)SummaryJson(QStringLiteral("fuzz.kvd"), scan.summary);
    }

    ColumnCache cache(s);
    const QSize pictureSize(300, 160);
    OverviewView v = FitWholeSession(s, OverviewPlotRect(pictureSize).width());
    QImage img(pictureSize, QImage::Format_RGB32);
    {
        QPainter p(&img);
        OverviewOverlay o;
        o.cursorMs = s.empty() ? -1 : s.timeMs.front();
        PaintOverview(p, img.rect(), s, cache, v, o);
    }
    // Far in, in the middle of the session.
    v.msPerColumn = kMinMsPerColumn;
    v.firstColumn = cache.columnsFor(v.msPerColumn) / 2;
    {
        QPainter p(&img);
        PaintOverview(p, img.rect(), s, cache, v, OverviewOverlay{});
    }
    return 0;
}
