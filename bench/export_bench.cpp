// Exports of an 8-hour session (1,440,000 records at 50 a second): the seconds and the
// peak memory of the EDF+ and the CSV export (and the summary), each next to its floor:
// export_floor, a plain C program that reads the same data file and writes the same
// bytes (the events the replay finds handed to it in a small file), and to reading the
// data file and writing its bytes again. Each run is a fresh process of its own (this
// program or the floor started anew), so its peak resident memory (getrusage's
// ru_maxrss, from wait4) is that run's alone. Prints the median of the runs, and whether
// the export's bytes and the floor's are the same.
//
//   export_bench [records] [runs]

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "LongSession.h"
#include "meter/MeterMath.h"
#include "overview/SessionEdf.h"
#include "overview/SessionExport.h"
#include "overview/SessionRecords.h"
#include "overview/SessionScan.h"
#include "overview/SessionSummary.h"

namespace {

// The reference: the data file's bytes read and written again, a block at a time.
int CopyBytes(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return 1;
    QByteArray block(1 << 16, '\0');
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n)
            return 1;
    }
    return out.flush() ? 0 : 1;
}

// One run in this process: `what` of `kvd` to `out`.
int RunChild(const char* what, const QString& kvd, const QString& out)
{
    QString text;
    QTextStream o(&text);
    QTextStream e(&text);
    if (std::strcmp(what, "copy") == 0)
        return CopyBytes(kvd, out);
    if (std::strcmp(what, "csv") == 0)
        return kv::RunExportCsv(kvd, out, o, e);
    if (std::strcmp(what, "edf") == 0)
        return kv::RunExportEdf(kvd, out, o, e);
    if (std::strcmp(what, "summary") == 0) {
        const int rc = kv::RunSummary(kvd, o, e);
        o.flush();
        QFile f(out);
        const QByteArray bytes = text.toUtf8();
        return rc == 0 && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? 0 : 1;
    }
    return 2;
}

// What the floor is told of the session: the events the replay finds, the EDF+ layout
// and the start, as the exports find them.
bool WriteFloorEvents(const QString& kvd, const QString& path)
{
    kv::FileRecords records(kvd);
    kv::SessionScan scan;
    QString error;
    if (!kv::ScanSession(records, 0, scan, error))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QTextStream t(&f);
    t << "N " << QFileInfo(kvd).fileName() << '\n';
    const QDateTime start = kv::SessionStart(kvd, scan.summary, kv::SessionDetails{}, nullptr).toLocalTime();
    if (start.isValid() && start.date().year() >= 1985 && start.date().year() <= 2084)
        t << "T " << start.date().year() << ' ' << start.date().month() << ' ' << start.date().day() << ' '
          << start.time().hour() << ' ' << start.time().minute() << ' ' << start.time().second() << ' '
          << start.time().msec() << '\n';
    else
        t << "T -\n";
    const int64_t samples = kv::EdfSamplesFor(scan.summary.durationMs);
    const int64_t fileMs = samples / kv::kEdfRate * 1000;
    int64_t cut = 0;
    const std::vector<kv::EdfAnnotation> annotations = kv::EdfAnnotations(scan, {}, fileMs, cut);
    const int64_t recordMs = kv::EdfRecordMsFor(int64_t(annotations.size()), fileMs);
    const int64_t dataRecords = fileMs / recordMs;
    const int64_t annotationSignals = std::clamp<int64_t>((int64_t(annotations.size()) + dataRecords - 1) / dataRecords, 1, 64);
    t << "R " << recordMs << ' ' << annotationSignals << ' ' << samples << '\n';
    for (const kv::RecordSpan& h : scan.events.holds)
        t << "H " << h.first << ' ' << h.last << ' ' << h.startMs << ' ' << h.endMs << '\n';
    for (const kv::CountedFall& c : scan.events.falls)
        t << "F " << c.entry << ' ' << c.steps << ' ' << kv::BdLabelText(c.countAfter) << '\n';
    for (const kv::EdfAnnotation& a : annotations)
        t << "A " << a.onsetMs << ' ' << a.durationMs << ' ' << QString::fromUtf8(a.text) << '\n';
    t.flush();
    return t.status() == QTextStream::Ok;
}

bool SameBytes(const QString& a, const QString& b)
{
    QFile x(a);
    QFile y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.size() != y.size())
        return false;
    while (!x.atEnd())
        if (x.read(1 << 20) != y.read(1 << 20))
            return false;
    return true;
}

struct Figures {
    double wall = 0;   // s
    double cpu = 0;    // s, user + system
    double peakMb = 0;
    qint64 outBytes = 0;
};

// Starts this program again (or the floor, with `events`) to do one run and waits for it.
bool Measure(const char* self, const char* what, const QString& kvd, const QString& out, Figures& f,
             const char* floor = nullptr, const QString& events = QString())
{
    if (!out.isEmpty())
        QFile::remove(out);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray k = QFile::encodeName(kvd);
        const QByteArray o = QFile::encodeName(out);
        if (floor) {
            const QByteArray e = QFile::encodeName(events);
            execl(floor, floor, what, k.constData(), e.constData(), o.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        execl(self, self, "--child", what, k.constData(), o.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return false;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    f.wall = t.nsecsElapsed() / 1e9;
    f.cpu = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    f.peakMb = u.ru_maxrss / 1024.0;
    f.outBytes = QFileInfo(out).size();
    return true;
}

Figures Median(std::vector<Figures> runs)
{
    Figures m;
    std::vector<double> wall, cpu, peak;
    for (const Figures& r : runs) {
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        peak.push_back(r.peakMb);
    }
    m.wall = kvbench::Percentile(wall, 0.5);
    m.cpu = kvbench::Percentile(cpu, 0.5);
    m.peakMb = kvbench::Percentile(peak, 0.5);
    m.outBytes = runs.empty() ? 0 : runs.back().outBytes;
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return RunChild(argv[2], QFile::decodeName(argv[3]), QFile::decodeName(argv[4]));
    }
    const int records = argc > 1 ? std::atoi(argv[1]) : 1440000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("long.kvd"));
    {
        QFile f(kvd);
        if (!f.open(QIODevice::WriteOnly) || f.write(kvbench::LongSession(records)) < 0)
            return 1;
    }
    std::printf("session: %d records (%.2f h), %lld bytes; median of %d runs, each a process of its own\n", records,
                records / 180000.0, static_cast<long long>(QFileInfo(kvd).size()), runs);

    const QString events = dir.filePath(QStringLiteral("long.events"));
    if (!WriteFloorEvents(kvd, events))
        return 1;
    const QByteArray floorPath = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).dir().filePath(
        QStringLiteral("export_floor")));
    std::printf("load average at the start: %s", [] {
        static char line[128] = "?\n";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(line, sizeof line, f))
                std::strcpy(line, "?\n");
            std::fclose(f);
        }
        return line;
    }());

    struct Job {
        const char* what;
        const char* label;
        QString out;
    };
    const Job jobs[] = {
        {"copy", "reference (read + write the bytes)", dir.filePath(QStringLiteral("copy.kvd"))},
        {"edf", "EDF+ export", dir.filePath(QStringLiteral("long.edf"))},
        {"csv", "CSV export (+ details)", dir.filePath(QStringLiteral("long.csv"))},
        {"summary", "summary (--summary)", dir.filePath(QStringLiteral("long.json"))},
    };
    std::printf("%-36s %8s %8s %7s %9s %9s %9s  %s\n", "", "CPU s", "floor s", "ratio", "peak MB", "floor MB",
                "wall s", "bytes");
    for (const Job& job : jobs) {
        const bool copy = std::strcmp(job.what, "copy") == 0;
        const QString floorOut = job.out + QStringLiteral(".floor");
        std::vector<Figures> all, floors;
        for (int r = 0; r < runs; ++r) {
            Figures f;
            Figures c;
            // Alternating which goes first, so a change in the machine's load falls on both.
            const bool floorFirst = r % 2 == 1;
            bool ok = true;
            if (floorFirst && !copy)
                ok = Measure(argv[0], job.what, kvd, floorOut, c, floorPath.constData(), events);
            ok = ok && Measure(argv[0], job.what, kvd, job.out, f);
            if (!floorFirst && !copy)
                ok = ok && Measure(argv[0], job.what, kvd, floorOut, c, floorPath.constData(), events);
            if (!ok) {
                std::printf("%s failed\n", job.what);
                return 1;
            }
            all.push_back(f);
            floors.push_back(c);
        }
        const Figures m = Median(all);
        if (copy) {
            std::printf("%-36s %8.3f %8s %7s %9.1f %9s %9.3f  %.1f MB\n", job.label, m.cpu, "", "", m.peakMb, "",
                        m.wall, m.outBytes / 1e6);
            continue;
        }
        const Figures fl = Median(floors);
        const char* same = SameBytes(job.out, floorOut) ? "the same as the floor's" : "DIFFER from the floor's";
        std::printf("%-36s %8.3f %8.3f %6.2fx %9.1f %9.1f %9.3f  %.1f MB, %s\n", job.label, m.cpu, fl.cpu,
                    m.cpu / std::max(fl.cpu, 1e-3), m.peakMb, fl.peakMb, m.wall, m.outBytes / 1e6, same);
    }
    return 0;
}
