/*
 * Carries out a journaled replace of a set of files and, at a later start, finishes one that was
 * cut off. Each final gets hidden ".kvsave-new" and ".kvsave-old" names in its own folder; begin
 * journals "writing" and creates the new files, the caller fills them, and commit syncs them,
 * journals "replacing", moves existing finals aside, moves the new files in and removes the
 * backups. A failed move journals "undoing" and restores the old files; FinishInterruptedReplace
 * reads a surviving journal and goes forwards or back.
 */
#include "recording/PairReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kv {

namespace {

const QString kWriting = QStringLiteral("writing");
const QString kReplacing = QStringLiteral("replacing");
const QString kUndoing = QStringLiteral("undoing");

QString Hidden_Beside(const QString& final, const QString& suffix)
{
    const QFileInfo fi(final);
    // Example: "/rec/take.wav" with ".kvsave-new" gives "/rec/.take.wav.kvsave-new".
    return fi.dir().filePath(QStringLiteral(".") + fi.fileName() + suffix);
}

// Moves `from` onto `to`, replacing a file of that name in one step.
bool Move_Over(const QString& from, const QString& to, QString& why)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Sends what the system holds of a file to the disk.
bool To_Disk(const QString& path, QString& why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return false;
    }
    // fsync on this read-only descriptor pushes the file's data however it was written.
    if (::fsync(f.handle()) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

QString ReplaceJournalPath(const QString& journalFolder)
{
    return QDir(journalFolder).filePath(QStringLiteral("save-journal.json"));
}

PairReplace::PairReplace(QString journalFolder, std::vector<QString> finals)
    : journal_(ReplaceJournalPath(journalFolder)), finals_(std::move(finals))
{
    for (const QString& f : finals_) {
        const QString abs = QFileInfo(f).absoluteFilePath();
        temps_.push_back(Hidden_Beside(abs, QStringLiteral(".kvsave-new")));
        backups_.push_back(Hidden_Beside(abs, QStringLiteral(".kvsave-old")));
    }
}

bool PairReplace::writeJournal(const QString& phase, QString& why)
{
    QJsonArray files;
    for (size_t i = 0; i < finals_.size(); ++i)
        files.append(QJsonObject{{QStringLiteral("final"), QFileInfo(finals_[i]).absoluteFilePath()},
                                 {QStringLiteral("new"), temps_[i]},
                                 {QStringLiteral("old"), backups_[i]}});
    const QJsonObject root{{QStringLiteral("phase"), phase}, {QStringLiteral("files"), files}};
    QSaveFile f(journal_);
    // The journal is synced before QSaveFile puts it in place, so the phase it records is on the
    // disk before the steps that rely on it.
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson()) < 0 || !f.flush()
        || ::fsync(f.handle()) != 0 || !f.commit()) {
        why = f.errorString();
        return false;
    }
    return true;
}

void PairReplace::step()
{
    ++step_;
    if (afterStep)
        afterStep(step_);
}

bool PairReplace::begin(QString& why)
{
    if (QFileInfo::exists(journal_)) {
        // A replace of an earlier run was not finished (the start finishes it; this is
        // for a folder whose journal could not be removed then).
        why = QStringLiteral("an earlier save was not finished (%1)").arg(QDir::toNativeSeparators(journal_));
        return false;
    }
    if (!writeJournal(kWriting, why))
        return false;
    // Steps: begin reports 1 after the journal and 2 after the hidden files; commit reports 3
    // after "replacing", then one per final set aside, per new file placed and per backup removed,
    // so two existing finals give steps 4 to 9.
    step();
    for (const QString& t : temps_) {
        QFile f(t);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = f.errorString();
            abandon();
            return false;
        }
    }
    step();
    return true;
}

void PairReplace::abandon()
{
    for (const QString& t : temps_)
        QFile::remove(t);
    QFile::remove(journal_);
}

bool PairReplace::commit(QString& failedFile, QString& why)
{
    for (const QString& t : temps_) {
        // A file that cannot be synced gives up the replace while the journal still says
        // "writing", so no old file has been touched.
        if (!To_Disk(t, why)) {
            failedFile = t;
            abandon();
            return false;
        }
    }
    // From here the new files are whole: a start that finds this journal puts them in place.
    if (!writeJournal(kReplacing, why)) {
        failedFile = journal_;
        abandon();
        return false;
    }
    step();

    // The old files are moved aside first, so a failed move can put them back.
    std::vector<size_t> asides, placed;
    // undo journals "undoing" first, so a kill during it makes the next start put the old files
    // back; placed finals are removed before the backups move over them, and a final that had no
    // old file ends up absent.
    auto undo = [&] {
        QString ignored;
        writeJournal(kUndoing, ignored);
        for (size_t i : placed)
            QFile::remove(finals_[i]);
        for (size_t i : asides)
            Move_Over(backups_[i], finals_[i], ignored);
        abandon();
    };
    for (size_t i = 0; i < finals_.size(); ++i) {
        if (!QFileInfo::exists(finals_[i]))
            continue;
        if (!Move_Over(finals_[i], backups_[i], why)) {
            failedFile = finals_[i];
            undo();
            return false;
        }
        asides.push_back(i);
        step();
    }
    for (size_t i = 0; i < finals_.size(); ++i) {
        if (!Move_Over(temps_[i], finals_[i], why)) {
            failedFile = finals_[i];
            undo();
            return false;
        }
        placed.push_back(i);
        step();
    }
    // Backups go only after every new file is in place, and the journal goes last, so a kill
    // before that is finished at the next start as "replacing".
    for (size_t i : asides) {
        QFile::remove(backups_[i]);
        step();
    }
    QFile::remove(journal_);
    return true;
}

QString FinishInterruptedReplace(const QString& journalFolder)
{
    const QString journal = ReplaceJournalPath(journalFolder);
    QFile f(journal);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("A save that was cut off could not be finished: %1 cannot be read (%2).")
            .arg(QDir::toNativeSeparators(journal), f.errorString());
    // A journal that is not valid JSON reads as an empty object: no files and an empty phase, so
    // it is removed with the "undone" sentence.
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    const QString phase = root.value(QStringLiteral("phase")).toString();
    const QJsonArray files = root.value(QStringLiteral("files")).toArray();
    QStringList names;
    QString why;
    bool failed = false;
    // The journal names only hidden files of the program's own making beside the finals.
    auto ours = [](const QString& path, const QString& suffix) {
        // An entry whose hidden names lack the leading dot or the suffix is skipped and not named
        // in the sentence.
        return QFileInfo(path).fileName().startsWith(QLatin1Char('.')) && path.endsWith(suffix);
    };
    for (const QJsonValue& v : files) {
        const QJsonObject o = v.toObject();
        const QString final = o.value(QStringLiteral("final")).toString();
        const QString fresh = o.value(QStringLiteral("new")).toString();
        const QString old = o.value(QStringLiteral("old")).toString();
        if (final.isEmpty() || !ours(fresh, QStringLiteral(".kvsave-new")) || !ours(old, QStringLiteral(".kvsave-old")))
            continue;
        names << QDir::toNativeSeparators(final);
        // A new file still present is moved in (one already moved is gone), and the backup is
        // removed.
        if (phase == kReplacing) {
            if (QFileInfo::exists(fresh) && !Move_Over(fresh, final, why))
                failed = true;
            QFile::remove(old);
        } else {
            // Any phase but "replacing" removes only the new file, and "undoing" first moves the
            // backup back over the final.
            if (phase == kUndoing && QFileInfo::exists(old) && !Move_Over(old, final, why))
                failed = true;
            QFile::remove(fresh);
        }
    }
    // A failed move keeps the journal for the next start to retry; `why` holds the reason of the
    // last failure.
    if (failed)
        return QStringLiteral("A save that was cut off could not be finished (%1): %2. The journal %3 is kept.")
            .arg(why, names.join(QStringLiteral(", ")), QDir::toNativeSeparators(journal));
    QFile::remove(journal);
    if (phase == kReplacing)
        return QStringLiteral("A save that was cut off has been completed: %1.").arg(names.join(QStringLiteral(", ")));
    return QStringLiteral("A save that was cut off was undone; these files are as they were before it: %1.")
        .arg(names.join(QStringLiteral(", ")));
}

}  // namespace kv
