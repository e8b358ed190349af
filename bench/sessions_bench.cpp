// Sessions index: 1,000 generated pairs (30 s of readings each, five markers with notes,
// some beyond ASCII) indexed from nothing, listed and searched; the index's size; the
// same folder again with nothing changed; and the time until a pair copied in by hand
// shows, and one deleted by hand goes. Prints its figures.
//
//   sessions_bench [PAIRS]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "sessions/SessionFind.h"
#include "sessions/SessionIndex.h"
#include "sessions/sessions_test_util.h"

namespace {

// Builds a folder of generated recording pairs and times a SessionIndex over it: a first indexing
// into a new SQLite file, listing, several searches, a reopen with nothing changed, a command-line
// find, and how soon the watcher reflects a pair copied in and one removed. The fixed seed 37
// makes the generated notes the same on every run, so the figures compare across runs. The first
// index object lives in its own scope, so it is destroyed before the size on disk is measured; a
// second object then reopens the same file.
double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// Adds the write-ahead log and shared-memory companions to the main file, since SQLite may hold
// recent pages there; QFileInfo gives 0 for a file that does not exist, so absent companions add
// nothing.
qint64 IndexBytes(const QString& file)
{
    qint64 n = 0;
    for (const char* tail : {"", "-wal", "-shm"})
        n += QFileInfo(file + QLatin1String(tail)).size();
    return n;
}

// Runs the event loop until `done` holds or 10 s pass; the time it took (ms), or -1.
template <typename F>
double WaitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The limit is checked before each poll, so a condition already true returns about 0 ms,
        // and -1 marks a timeout rather than a time.
        if (t.elapsed() > 10000)
            return -1;
        // The 5 ms cap keeps each poll short, so the measured time lands within a few ms of when
        // done() first held.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return Ms(t);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The floor of one pair also keeps the bytes-a-pair division below from dividing by zero.
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pairs"));
    QDir().mkpath(folder);
    // Notes with non-ASCII letters and an embedded newline give the searches below case folding
    // beyond ASCII and a phrase that spans a line break.
    const QStringList words = {QStringLiteral("pump started"), QStringLiteral("door closed"),
                               QStringLiteral("deep breath"), QStringLiteral("Hände warm"),
                               QStringLiteral("\u043D\u0430\u0441\u043E\u0441 \u0432\u043A\u043B"),
                               QStringLiteral("phone rang\nsecond line"), QStringLiteral("calm again"),
                               QStringLiteral("cough"), QStringLiteral("laughter"), QStringLiteral("long pause")};
    QRandomGenerator rng(37);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < pairs; ++i) {
        std::vector<std::pair<int64_t, QString>> notes;
        for (int m = 0; m < 5; ++m)
            notes.push_back({int64_t(rng.bounded(30000)),
                             words[int(rng.bounded(words.size()))] + QStringLiteral(" #%1").arg(i * 5 + m)});
        // The middle pair gets one extra note, so "started twice" has a match that differs from
        // the query only in case.
        if (i == pairs / 2)
            notes.push_back({12345, QStringLiteral("the pump started TWICE")});
        kv::SessionDetails d;
        d.start = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 3600);
        d.instrumentModel = QStringLiteral("3");
        d.instrumentSerial = QStringLiteral("KV3A%1").arg(i % 7);
        // An empty returned path means the pair could not be written.
        if (kvtest::MakePair(folder, QStringLiteral("session%1").arg(i, 4, 10, QLatin1Char('0')), notes, 30000, d)
                .isEmpty()) {
            std::fprintf(stderr, "cannot write the pairs\n");
            return 1;
        }
    }
    std::printf("generated %d pairs (30 s of readings, 5 markers each) in %.0f ms\n", pairs, Ms(t));

    const QString file = dir.filePath(QStringLiteral("sessions.sqlite"));
    {
        kv::SessionIndex index(file);
        QString why;
        t.restart();
        if (!index.open(why)) {
            std::fprintf(stderr, "index: %s\n", qPrintable(why));
            return 1;
        }
        index.setFolders({folder});
        std::printf("indexed from nothing:      %8.1f ms\n", Ms(t));
        t.restart();
        const size_t rows = index.sessions().size();
        std::printf("listed %zu sessions:     %8.1f ms\n", rows, Ms(t));
        // The queries differ in case from the stored notes, and the last one matches no note,
        // timing a search with no hits.
        for (const QString& q : {QStringLiteral("pump"), QStringLiteral("started twice"), QStringLiteral("H\u00C4NDE"),
                                 QStringLiteral("\u041D\u0410\u0421\u041E\u0421"), QStringLiteral("rang second"),
                                 QStringLiteral("no such words")}) {
            t.restart();
            const size_t n = index.search(q).size();
            std::printf("search %-16s %6zu matches %8.1f ms\n", qPrintable(QStringLiteral("\"%1\"").arg(q)), n, Ms(t));
        }
    }
    std::printf("index size:                %8.1f KiB (%.1f bytes a pair)\n", IndexBytes(file) / 1024.0,
                double(IndexBytes(file)) / pairs);

    // Same file, same folder: this pass times indexing when nothing has changed since the first.
    kv::SessionIndex index(file);
    QString why;
    index.open(why);
    t.restart();
    index.setFolders({folder});
    std::printf("opened again, nothing changed: %8.1f ms\n", Ms(t));
    {
        // Both streams write to a throwaway string, so only the status and time are printed.
        QString devnull;
        QTextStream out(&devnull), err(&devnull);
        t.restart();
        const int status = kv::RunFind(QStringLiteral("started twice"), {folder}, file, out, err);
        std::printf("--find \"started twice\" (status %d): %8.1f ms\n", status, Ms(t));
    }

    index.setWatching(true);
    // The count is taken after watching starts; the pair is built in a spare folder first, so the
    // timer covers only the copies arriving.
    const size_t before = index.sessions().size();
    const QString spare = dir.filePath(QStringLiteral("spare"));
    QDir().mkpath(spare);
    kvtest::MakePair(spare, QStringLiteral("copied"), {{500, QStringLiteral("copied in")}}, 30000);
    t.restart();
    for (const char* ext : {".wav", ".kvm", ".kvd"})
        QFile::copy(spare + QStringLiteral("/copied") + QLatin1String(ext), folder + QStringLiteral("/copied") + QLatin1String(ext));
    const double copiedMs = WaitFor([&] { return index.sessions().size() == before + 1; });
    std::printf("a pair copied in shows after:  %8.1f ms\n", copiedMs < 0 ? -1 : copiedMs);
    // The wait below expects that removing only this pair's .wav drops the session from the list.
    QFile::remove(folder + QStringLiteral("/session0007.wav"));
    const double deletedMs = WaitFor([&] { return index.sessions().size() == before; });
    std::printf("a pair deleted goes after:     %8.1f ms\n", deletedMs < 0 ? -1 : deletedMs);
    return 0;
}
