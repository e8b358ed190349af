#pragma once
// The index of the recorded sessions in a few folders: one row per pair (a data file
// "NAME.kvd" with its sound file "NAME.wav", and the markers file "NAME.kvm" when there
// is one) with its start, length, readings, markers, instrument and first note, and
// every note of its markers, so that a note is found across all sessions at once.
//
// The index is an SQLite file ("sessions.sqlite" beside the user's settings) kept
// through Qt's SQL module. It is only an index: everything in it is read again from the
// pairs' own files, so a missing, deleted or unreadable index file is made again from
// the folders, and nothing is ever written to a pair. A pair whose data and markers
// files have the same size and time of last change as when they were read is not read
// again.
//
// The folders are watched (QFileSystemWatcher): a pair copied in, deleted, saved, or
// whose markers change is read again (or dropped) a moment after the folder changes.
// Only the folders' own files are pairs; folders below them are not looked into.
//
// Search: a note matches when it holds the text asked for, letters compared case-folded
// (QString::toCaseFolded, any script) and composed alike (NFC), and every run of white
// space (line breaks, tabs) taken as one space, in the text and in the note.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace kv {

// One pair as the index has it.
struct IndexedSession {
    QString kvd;            // the data file's path
    QDateTime start;        // local date and time of sound position 0; invalid when not known
    int64_t lengthMs = 0;
    int64_t readings = 0;
    int64_t markers = 0;
    QString instrument;     // model and serial as the markers file gives them; empty when not known
    QString firstNote;      // the note of the earliest marker with one
    QString problem;        // why the data file could not be read (the row stays, with no figures)
};

// A note that matched a search.
struct SessionMatch {
    QString kvd;
    int64_t timeMs = 0;
    QString note;
};

// The text a note is compared in: case-folded, NFC, white space runs as one space.
QString SearchFold(const QString& text);

// "mm:ss.fff" (minutes beyond 99 as they come) of a session time.
QString MatchTimeText(int64_t ms);

class SessionIndex : public QObject {
    Q_OBJECT
public:
    // The index file `indexFile` (made, or made again when it cannot be read).
    explicit SessionIndex(const QString& indexFile, QObject* parent = nullptr);
    ~SessionIndex() override;

    // False with the reason when the index file cannot be kept (a folder that cannot be
    // written): the index then lives in memory for this run, and works; or when there
    // is no SQLite driver at all, and nothing is indexed.
    bool open(QString& why);
    QString file() const { return file_; }
    // The index can be used (on disk or in memory).
    bool available() const;

    // The folders indexed, in the order given; setting them reads what changed. Rows of
    // other folders stay in the file (another run may index them) but are not shown.
    void setFolders(const QStringList& folders);
    QStringList folders() const { return folders_; }
    // Watch the folders for changes on disk (off by default: --find reads once).
    void setWatching(bool on);

    // Reads every pair of every folder that is new or changed, drops the gone ones.
    // Returns the number of pairs read (not those skipped as unchanged).
    int update();
    // Reads one pair again now (just saved, or its markers changed), when it lies in
    // one of the folders.
    void refreshPair(const QString& kvd);

    // Every pair of the folders, by start (the data file's path where the starts tie).
    std::vector<IndexedSession> sessions() const;
    // The notes that hold `text`, by pair then time; none for a text with no letters.
    std::vector<SessionMatch> search(const QString& text) const;

signals:
    // The rows changed (a pair came, went, or was read again).
    void changed();

private:
    bool ensureSchema(QString& why);
    bool readPair(const QString& kvd, const QString& folder);
    bool updateFolder(const QString& folder, int* read);
    void folderChanged(const QString& folder);

    QString file_;
    QString connection_;
    QStringList folders_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;      // folder changes come in bursts: read once they settle
    QStringList changedFolders_;
};

}  // namespace kv
