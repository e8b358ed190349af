// Exports of an 8-hour session (1,440,000 records at 50 a second): the seconds and the
// peak memory of the EDF+ and the CSV export (and the summary), each against a trivial
// reference: reading the data file and writing the same bytes to a file. Each run is a
// fresh process of its own (this program started again), so its peak resident memory
// (getrusage's ru_maxrss, from wait4) is that run's alone. Prints the median of the runs.
//
//   export_bench [records] [runs]

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "LongSession.h"
#include "overview/SessionExport.h"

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
    if (std::strcmp(what, "summary") == 0)
        return kv::RunSummary(kvd, o, e);
    return 2;
}

struct Figures {
    double wall = 0;   // s
    double cpu = 0;    // s, user + system
    double peakMb = 0;
    qint64 outBytes = 0;
};

// Starts this program again to do one run and waits for it.
bool Measure(const char* self, const char* what, const QString& kvd, const QString& out, Figures& f)
{
    if (!out.isEmpty())
        QFile::remove(out);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray k = QFile::encodeName(kvd);
        const QByteArray o = QFile::encodeName(out);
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

    struct Job {
        const char* what;
        const char* label;
        QString out;
    };
    const Job jobs[] = {
        {"copy", "reference (read + write the bytes)", dir.filePath(QStringLiteral("copy.kvd"))},
        {"edf", "EDF+ export", dir.filePath(QStringLiteral("long.edf"))},
        {"csv", "CSV export (+ details)", dir.filePath(QStringLiteral("long.csv"))},
        {"summary", "summary (--summary)", QString()},
    };
    Figures reference;
    for (const Job& job : jobs) {
        std::vector<Figures> all;
        for (int r = 0; r < runs; ++r) {
            Figures f;
            if (!Measure(argv[0], job.what, kvd, job.out, f)) {
                std::printf("%s failed\n", job.what);
                return 1;
            }
            all.push_back(f);
        }
        const Figures m = Median(all);
        if (std::strcmp(job.what, "copy") == 0)
            reference = m;
        std::printf("%-36s %6.2f s wall (x%5.1f)  %6.2f s CPU (x%5.1f)  peak %6.1f MB (x%4.2f)  output %7.1f MB\n",
                    job.label, m.wall, m.wall / reference.wall, m.cpu, m.cpu / std::max(reference.cpu, 1e-3),
                    m.peakMb, m.peakMb / reference.peakMb, m.outBytes / 1e6);
    }
    return 0;
}
