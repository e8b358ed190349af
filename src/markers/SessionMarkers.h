#pragma once
// The markers of the session the window shows, and where they are kept:
//
//   the take     while it is recorded and until it is saved, every change goes at once
//                to the take's working file (MarkerJournal), so a program that dies
//                loses none; "Save As" writes them beside the pair (takeMarkersFile());
//   a pair       a loaded pair, or the take once saved: every change replaces the
//                pair's markers file ("NAME.kvm") whole; its ".wav" and ".kvd" are never
//                written. A pair without a markers file starts with no markers; one
//                that cannot be read is said so, loads without markers and is kept
//                (renamed "NAME.kvm.unreadable") before a first change is saved.
//
// When the take's working file cannot take a change (a full disk), the user is told
// once, with the system's reason; the take's markers stay in memory, and the next change
// or the program's end (writeUnwrittenTake) writes them to the file whole.
//
// Markers are added at the time the window gives (stampNow: the take's time base
// while recording, else the sound's position).

#include <QObject>
#include <QString>
#include <functional>

#include "markers/MarkerJournal.h"
#include "markers/MarkerList.h"
#include "overview/SessionDetails.h"

namespace kv {

struct MarkerHooks {
    std::function<int64_t()> stampNow;                // the time a marker added now takes
    std::function<void(const QString&)> problem;      // tells the user what went wrong
};

class SessionMarkers : public QObject {
    Q_OBJECT
public:
    enum class Owner { None, Take, Pair };

    SessionMarkers(MarkerHooks hooks, QObject* parent = nullptr);

    MarkerList& list() { return list_; }
    const MarkerList& list() const { return list_; }
    Owner owner() const { return owner_; }
    // The markers file changes are saved to (a pair), else empty.
    QString markersFile() const { return owner_ == Owner::Pair ? file_ : QString(); }
    const SessionDetails& details() const { return details_; }
    SessionExtras extras() const;

    // A new take: no markers, its working file `journal` started with `details`.
    void takeStarted(const QString& journal, const SessionDetails& details);
    // The take's start (sound position 0) is known better now.
    void takeStartFound(const QDateTime& start);
    // A take left by an earlier run: its markers are read back from `journal`, which
    // goes on taking the changes. Returns the number of markers.
    int takeRecovered(const QString& journal);
    // The take is gone: its working file too.
    void takeDiscarded(const QString& journal);
    // The bytes of the take's markers file, for "Save As": the list shown when it is
    // the take's, else the take's working file.
    QByteArray takeMarkersFile(const QString& journal) const;
    // The take was saved as the pair of data file `kvd` (its markers file written with
    // it): when the take is shown, its changes go to that file from now on.
    void takeSaved(const QString& kvd);
    // A pair was loaded: its markers file is read.
    void pairLoaded(const QString& kvd);
    // Nothing is shown any more (a load failed).
    void nothingShown();
    // The loaded pair is now that of data file `kvd` (empty: none): a new one is read,
    // and the markers of one no longer loaded go.
    void loadedPairIs(const QString& kvd);

    // Adds a marker at stampNow(): the index it took, or -1 when no session is shown.
    int addNow(int kind = 0);
    bool canAdd() const { return owner_ != Owner::None; }

    // The take's working file lacks some of its markers (a write to it failed).
    bool takeUnwritten() const { return takeBehind_; }
    // The program ends: the take's markers its working file lacks are written to it
    // whole. False with the reason when they could not be; true when none were missing.
    bool writeUnwrittenTake(QString& why);
    // How many markers the take has that its working file may lack.
    int takeMarkerCount() const;

signals:
    // The list or the details changed (anything that shows them follows).
    void changed();

private:
    void keep(MarkerList::Change change, int index);
    void keepTake(MarkerList::Change change, int index);
    // The take's details and markers: the list's while it shows the take, else those
    // kept in memory when its working file could not take them.
    SessionExtras takeExtras() const;
    // The take's details and all its markers appended to its working file (reopened
    // when it was closed), so the file has them all again.
    bool catchUpTake(QString& why);
    // The list leaves the take (a pair is loaded): markers its file lacks stay in memory.
    void leaveTake();
    void tell(const QString& text);

    MarkerHooks hooks_;
    MarkerList list_;
    Owner owner_ = Owner::None;
    QString file_;             // the pair's markers file
    bool showsTake_ = false;   // the list is the take's (recorded, recovered, or saved)
    QString loadedKvd_;        // the loaded pair whose markers the list shows
    bool fileUnreadable_ = false;  // it could not be read: kept aside before the first save
    MarkerJournal journal_;
    QString journalPath_;      // the take's working file
    bool takeBehind_ = false;  // it lacks some of the take's markers
    SessionExtras takeKept_;   // the take's markers while another session is shown and the file lacks them
    SessionDetails details_;
};

}  // namespace kv
