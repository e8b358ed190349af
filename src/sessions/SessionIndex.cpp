/*
 * Keeps an SQLite table of sessions, one row per folder's kvd file that has a wav beside it, with
 * their non-blank marker notes in a second table beside a folded copy for searching. open() puts
 * the index on disk, or in memory when the file cannot be used. setFolders() fixes the folders
 * covered and reads them at once; with watching on, folder changes are collected and re-read once
 * they settle. updateFolder() re-reads only pairs whose kvd or kvm size or change time differs
 * from the stored row, and drops rows of pairs that are gone. sessions() and search() answer only
 * for the current folders.
 */
#include "sessions/SessionIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QSet>
#include <algorithm>
#include <utility>

#include "markers/MarkersFile.h"
#include "overview/SessionRecords.h"
#include "overview/SessionScan.h"
#include "overview/SessionSummary.h"

namespace kv {

namespace {

// Raised whenever the tables change shape: an index of another version is made again.
constexpr int kIndexVersion = 1;
// Folder changes arrive as a burst of signals (a copy writes three files): they are
// read once nothing more came for this long.
constexpr int kSettleMs = 250;

// A pair's files in a folder, by base name.
struct PairFiles {
    QString kvd;
    QString wav;
    QString kvm;
};

QHash<QString, PairFiles> PairsIn(const QString& folder)
{
    QHash<QString, PairFiles> pairs;
    // Readable files only, sorted by name; a file named "a.b.kvd" is filed under the base name
    // "a.b".
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : entries) {
        const QString ext = f.suffix().toLower();
        PairFiles& p = pairs[f.completeBaseName()];
        if (ext == QLatin1String("kvd"))
            p.kvd = f.absoluteFilePath();
        else if (ext == QLatin1String("wav"))
            p.wav = f.absoluteFilePath();
        else if (ext == QLatin1String("kvm"))
            p.kvm = f.absoluteFilePath();
    }
    // Every file makes an entry, whatever its extension; only names with both a kvd and a wav
    // stay, the kvm being optional.
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->kvd.isEmpty() || it->wav.isEmpty())
            it = pairs.erase(it);
        else
            ++it;
    }
    return pairs;
}

// Size and time of last change (ms since the epoch) of a file; -1, -1 when there is none.
std::pair<qint64, qint64> Stamp(const QString& path)
{
    const QFileInfo f(path);
    // A missing file gives -1, -1, the same as the stamp stored for a pair without a markers file,
    // so such a pair still compares as unchanged.
    if (path.isEmpty() || !f.isFile())
        return {-1, -1};
    return {f.size(), f.lastModified().toMSecsSinceEpoch()};
}

QString Clean(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Escapes LIKE's own characters: the text is found as it is.
QString LikeText(const QString& folded)
{
    QString out;
    out.reserve(folded.size() + 2);
    // The surrounding % make it a substring match; e.g. "50%_a" becomes "%50\%\_a%".
    out += QLatin1Char('%');
    for (const QChar c : folded) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('%');
    return out;
}

// "?, ?, ?" for n values.
QString Placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

}  // namespace

QString SearchFold(const QString& text)
{
    // The stored folded notes and the searched text go through this same step, so they compare
    // alike; simplified() also collapses runs of white space to one space.
    return text.normalized(QString::NormalizationForm_C).toCaseFolded().simplified();
}

QString MatchTimeText(int64_t ms)
{
    // Minutes do not wrap at the hour: 3725004 gives "62:05.004".
    if (ms < 0)
        ms = 0;
    const int64_t minutes = ms / 60000;
    const int64_t seconds = (ms / 1000) % 60;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

SessionIndex::SessionIndex(const QString& indexFile, QObject* parent)
    : QObject(parent), file_(indexFile),
      connection_(QStringLiteral("kv_sessions_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        // The list is emptied before reading, so changes that arrive meanwhile start a batch of
        // their own.
        const QStringList folders = std::exchange(changedFolders_, {});
        bool any = false;
        for (const QString& f : folders) {
            int read = 0;
            // updateFolder() comes first so it runs for every folder even once one has changed.
            any = updateFolder(f, &read) || any;
        }
        if (any)
            emit changed();
    });
}

SessionIndex::~SessionIndex()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool SessionIndex::open(QString& why)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        why = QStringLiteral("Qt's SQLite driver is not installed (Debian package libqt6sql6-sqlite)");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    // Without a file name, or when its folder cannot be made, the index goes to memory only.
    bool onDisk = !file_.isEmpty() && QDir().mkpath(QFileInfo(file_).absolutePath());
    if (onDisk) {
        db.setDatabaseName(file_);
        if (db.open() && ensureSchema(why))
            return true;
        // An index that cannot be read is only an index: it is made again.
        db.close();
        // A file that fails to open or to take the tables is deleted and tried once more before
        // falling back to memory.
        QFile::remove(file_);
        if (db.open() && ensureSchema(why))
            return true;
        db.close();
        why = QStringLiteral("the index %1 cannot be written (%2); it is kept in memory for now")
                  .arg(QDir::toNativeSeparators(file_), why.isEmpty() ? db.lastError().text() : why);
    }
    db.setDatabaseName(QStringLiteral(":memory:"));
    QString memoryWhy;
    if (!db.open() || !ensureSchema(memoryWhy)) {
        why = memoryWhy;
        return false;
    }
    // False after falling back to memory, with `why` set; available() then tells the caller the
    // index still works.
    return onDisk ? false : true;
}

bool SessionIndex::available() const
{
    return QSqlDatabase::database(connection_, false).isOpen();
}

bool SessionIndex::ensureSchema(QString& why)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    int version = -1;
    // A new file has no meta table, so the query fails and the version stays -1, which makes the
    // tables.
    if (q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'version'")) && q.next())
        version = q.value(0).toInt();
    if (version == kIndexVersion)
        return true;
    // Any other version drops every row; the next update() finds nothing known and reads every
    // pair again.
    const QStringList statements = {
        QStringLiteral("PRAGMA journal_mode = WAL"),
        QStringLiteral("DROP TABLE IF EXISTS notes"),
        QStringLiteral("DROP TABLE IF EXISTS sessions"),
        QStringLiteral("DROP TABLE IF EXISTS meta"),
        QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)"),
        QStringLiteral("CREATE TABLE sessions (kvd TEXT PRIMARY KEY, folder TEXT NOT NULL, start_ms INTEGER, "
                       "length_ms INTEGER, readings INTEGER, markers INTEGER, instrument TEXT, first_note TEXT, "
                       "problem TEXT, kvd_size INTEGER, kvd_mtime INTEGER, kvm_size INTEGER, kvm_mtime INTEGER)"),
        QStringLiteral("CREATE INDEX sessions_folder ON sessions (folder)"),
        // `folded` is the note as SearchFold gives it: SQLite's own LOWER knows ASCII only.
        QStringLiteral("CREATE TABLE notes (kvd TEXT NOT NULL, time_ms INTEGER, note TEXT, folded TEXT)"),
        QStringLiteral("CREATE INDEX notes_kvd ON notes (kvd)"),
        QStringLiteral("INSERT INTO meta VALUES ('version', '%1')").arg(kIndexVersion),
    };
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            why = q.lastError().text();
            return false;
        }
    }
    return true;
}

void SessionIndex::setFolders(const QStringList& folders)
{
    QStringList clean;
    for (const QString& f : folders) {
        const QString c = Clean(f);
        if (!f.isEmpty() && !clean.contains(c))
            clean << c;
    }
    folders_ = clean;
    // The watched paths are replaced by the new folders, skipping those that are not directories
    // now.
    if (watcher_) {
        if (!watcher_->directories().isEmpty())
            watcher_->removePaths(watcher_->directories());
        for (const QString& f : folders_)
            if (QFileInfo(f).isDir())
                watcher_->addPath(f);
    }
    // Reads the new folders at once, so sessions() and search() see them on return.
    update();
}

void SessionIndex::setWatching(bool on)
{
    // Nothing happens when watching is already in the state asked for.
    if (on == (watcher_ != nullptr))
        return;
    if (!on) {
        delete watcher_;
        watcher_ = nullptr;
        return;
    }
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& f) { folderChanged(f); });
    for (const QString& f : folders_)
        if (QFileInfo(f).isDir())
            watcher_->addPath(f);
}

void SessionIndex::folderChanged(const QString& folder)
{
    const QString c = Clean(folder);
    if (!changedFolders_.contains(c))
        changedFolders_ << c;
    // Each signal restarts the single-shot timer, so a burst is read only once kSettleMs passes
    // with no change.
    settle_->start();
}

int SessionIndex::update()
{
    int read = 0;
    bool any = false;
    for (const QString& f : folders_)
        any = updateFolder(f, &read) || any;
    if (any)
        emit changed();
    return read;
}

bool SessionIndex::updateFolder(const QString& folder, int* read)
{
    // Only a folder in folders_ is read; refreshPair() for a file elsewhere does nothing.
    if (!folders_.contains(folder))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const QHash<QString, PairFiles> pairs = PairsIn(folder);
    // What the index has of the folder now.
    struct Known {
        qint64 kvdSize, kvdTime, kvmSize, kvmTime;
    };
    QHash<QString, Known> known;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT kvd, kvd_size, kvd_mtime, kvm_size, kvm_mtime FROM sessions WHERE folder = ?"));
        q.addBindValue(folder);
        q.exec();
        while (q.next())
            known.insert(q.value(0).toString(),
                         {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(), q.value(4).toLongLong()});
    }
    bool any = false;
    // A folder's reads and deletions are committed together, one transaction per folder.
    db.transaction();
    QSet<QString> present;
    for (const PairFiles& p : pairs) {
        present.insert(p.kvd);
        const auto [kvdSize, kvdTime] = Stamp(p.kvd);
        const auto [kvmSize, kvmTime] = Stamp(p.kvm);
        // A pair whose four stamps all equal the stored ones is not read again.
        const auto k = known.constFind(p.kvd);
        if (k != known.cend() && k->kvdSize == kvdSize && k->kvdTime == kvdTime && k->kvmSize == kvmSize
            && k->kvmTime == kvmTime)
            continue;
        if (readPair(p.kvd, folder)) {
            any = true;
            ++*read;
        }
    }
    // Known rows whose kvd is no longer a pair here are removed, notes before their session.
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (present.contains(it.key()))
            continue;
        QSqlQuery d(db);
        d.prepare(QStringLiteral("DELETE FROM notes WHERE kvd = ?"));
        d.addBindValue(it.key());
        d.exec();
        d.prepare(QStringLiteral("DELETE FROM sessions WHERE kvd = ?"));
        d.addBindValue(it.key());
        d.exec();
        any = true;
    }
    db.commit();
    return any;
}

bool SessionIndex::readPair(const QString& kvd, const QString& folder)
{
    const QString kvm = MarkersFileFor(kvd);
    SessionExtras extras;
    QString why;
    // An unreadable markers file leaves the pair listed with no markers and no details.
    if (ReadMarkersFile(kvm, extras, why) == MarkersRead::Bad)
        extras = SessionExtras{};  // the pair is listed; its markers file is said so when it loads
    // A stable sort keeps markers with equal times in file order, so the first note is the
    // earliest by time.
    std::stable_sort(extras.markers.begin(), extras.markers.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });

    FileRecords records(kvd);
    SessionScan scan;
    QString problem;
    // When the scan fails, its numbers are zero but `problem` is still stored in the row.
    if (!ScanSession(records, static_cast<int64_t>(extras.markers.size()), scan, problem))
        scan = SessionScan{};
    const QDateTime start = SessionStart(kvd, scan.summary, extras.details, nullptr);

    QString instrument = extras.details.instrumentModel;
    // Model and serial are joined by a space only when both are present.
    if (!extras.details.instrumentSerial.isEmpty())
        instrument += (instrument.isEmpty() ? QString() : QStringLiteral(" ")) + extras.details.instrumentSerial;
    QString firstNote;
    for (const SessionMarker& m : extras.markers) {
        if (!m.note.trimmed().isEmpty()) {
            firstNote = m.note;
            break;
        }
    }
    // The stamps are those of the files as they were read.
    const auto [kvdSize, kvdTime] = Stamp(kvd);
    // The kvm stamp is -1, -1 when there is no markers file, as in updateFolder().
    const auto [kvmSize, kvmTime] = Stamp(QFileInfo(kvm).isFile() ? kvm : QString());

    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // The notes table has no key, so old notes are removed here; INSERT OR REPLACE replaces only
    // the sessions row.
    q.prepare(QStringLiteral("DELETE FROM notes WHERE kvd = ?"));
    q.addBindValue(kvd);
    q.exec();
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO sessions VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(kvd);
    q.addBindValue(folder);
    q.addBindValue(start.isValid() ? QVariant(start.toMSecsSinceEpoch()) : QVariant());
    q.addBindValue(QVariant::fromValue<qlonglong>(scan.summary.durationMs));
    q.addBindValue(QVariant::fromValue<qlonglong>(scan.summary.readings));
    q.addBindValue(QVariant::fromValue<qlonglong>(static_cast<qlonglong>(extras.markers.size())));
    q.addBindValue(instrument);
    q.addBindValue(firstNote);
    q.addBindValue(problem);
    q.addBindValue(kvdSize);
    q.addBindValue(kvdTime);
    q.addBindValue(kvmSize);
    q.addBindValue(kvmTime);
    if (!q.exec())
        return false;
    QSqlQuery n(db);
    n.prepare(QStringLiteral("INSERT INTO notes VALUES (?, ?, ?, ?)"));
    for (const SessionMarker& m : extras.markers) {
        // Blank notes are not stored, so no search can find them.
        if (m.note.trimmed().isEmpty())
            continue;
        n.addBindValue(kvd);
        n.addBindValue(QVariant::fromValue<qlonglong>(m.timeMs));
        n.addBindValue(m.note);
        n.addBindValue(SearchFold(m.note));
        n.exec();
    }
    return true;
}

void SessionIndex::refreshPair(const QString& kvd)
{
    if (kvd.isEmpty())
        return;
    // The folder is cleaned as in setFolders(), so it can match an entry of folders_.
    const QString folder = Clean(QFileInfo(kvd).absolutePath());
    int read = 0;
    if (updateFolder(folder, &read))
        emit changed();
}

std::vector<IndexedSession> SessionIndex::sessions() const
{
    std::vector<IndexedSession> out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // With no folders the result is empty, because "IN ()" is not valid SQL.
    if (folders_.isEmpty())
        return out;
    q.prepare(QStringLiteral("SELECT kvd, start_ms, length_ms, readings, markers, instrument, first_note, problem "
                             "FROM sessions WHERE folder IN (%1) ORDER BY start_ms, kvd")
                  .arg(Placeholders(folders_.size())));
    for (const QString& f : folders_)
        q.addBindValue(f);
    q.exec();
    while (q.next()) {
        IndexedSession s;
        s.kvd = q.value(0).toString();
        // A NULL start leaves `start` as IndexedSession's default.
        if (!q.value(1).isNull())
            s.start = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
        s.lengthMs = q.value(2).toLongLong();
        s.readings = q.value(3).toLongLong();
        s.markers = q.value(4).toLongLong();
        s.instrument = q.value(5).toString();
        s.firstNote = q.value(6).toString();
        s.problem = q.value(7).toString();
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<SessionMatch> SessionIndex::search(const QString& text) const
{
    std::vector<SessionMatch> out;
    const QString folded = SearchFold(text);
    // Text that folds to nothing, such as only spaces, finds nothing instead of every note.
    if (folded.isEmpty())
        return out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (folders_.isEmpty())
        return out;
    // Both sides are folded, so LIKE (whose own case rule knows ASCII only) compares
    // them as they are.
    q.prepare(QStringLiteral("SELECT notes.kvd, time_ms, note FROM notes JOIN sessions ON notes.kvd = sessions.kvd "
                             "WHERE folded LIKE ? ESCAPE '\\' AND folder IN (%1) ORDER BY notes.kvd, time_ms")
                  .arg(Placeholders(folders_.size())));
    q.addBindValue(LikeText(folded));
    for (const QString& f : folders_)
        q.addBindValue(f);
    q.exec();
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()});
    return out;
}

}  // namespace kv
