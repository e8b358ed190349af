/*
 * Keeps the markers of whatever is shown, either a take being recorded or a loaded recording pair,
 * written to disk after each change of the MarkerList. Each list change goes through keep(): for a
 * take it is appended to a journal file, for a pair the whole markers file is rewritten, and
 * changed() is emitted after either. When the journal cannot be written, takeBehind_ records it
 * and the markers stay in memory (the live list, or takeKept_ once something else is shown) until
 * catchUpTake writes them all. Replaced changes are never written, because the list was then just
 * read from disk or emptied.
 */
#include "markers/SessionMarkers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "markers/MarkersFile.h"

namespace kv {

SessionMarkers::SessionMarkers(MarkerHooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks))
{
    list_.setParent(this);
    connect(&list_, &MarkerList::changed, this, [this](MarkerList::Change c, int i) {
        keep(c, i);
        emit changed();
    });
}

SessionExtras SessionMarkers::extras() const
{
    SessionExtras e;
    e.details = details_;
    e.markers = list_.markers();
    return e;
}

void SessionMarkers::tell(const QString& text)
{
    if (hooks_.problem)
        hooks_.problem(text);
}

void SessionMarkers::takeStarted(const QString& journal, const SessionDetails& details)
{
    owner_ = Owner::Take;
    showsTake_ = true;
    loadedKvd_.clear();
    file_.clear();
    fileUnreadable_ = false;
    details_ = details;
    journalPath_ = journal;
    takeBehind_ = false;
    takeKept_ = SessionExtras{};
    QString why;
    // An empty journal path means no working file: the markers stay in memory and no message is
    // shown.
    if (!journal.isEmpty() && !journal_.start(journal, details, why)) {
        takeBehind_ = true;
        tell(QStringLiteral("The markers of this recording cannot be kept safe: \"%1\" cannot be written (%2). "
                            "They are kept in memory until the recording is saved.")
                 .arg(QDir::toNativeSeparators(journal), why));
    }
    // The list is emptied last, once owner_ is Take; the Replaced change this makes is not
    // written.
    list_.replace({});
}

void SessionMarkers::takeStartFound(const QDateTime& start)
{
    if (owner_ != Owner::Take || !start.isValid())
        return;
    details_.start = start;
    QString why;
    // The journal gets the details at once only when it is up to date; otherwise catchUpTake
    // writes them later along with the markers.
    if (showsTake_ && !takeBehind_ && !journal_.appendDetails(details_, why))
        takeBehind_ = true;  // said at the next marker that cannot be written, if any
    emit changed();
}

int SessionMarkers::takeRecovered(const QString& journal)
{
    SessionExtras found;
    // Whatever the journal holds is taken, possibly nothing; an existing journal is reopened for
    // appending, a missing one is started anew, and failure of either leaves the take behind.
    ReadMarkerJournal(journal, found);
    owner_ = Owner::Take;
    showsTake_ = true;
    loadedKvd_.clear();
    file_.clear();
    fileUnreadable_ = false;
    details_ = found.details;
    journalPath_ = journal;
    takeKept_ = SessionExtras{};
    QString why;
    takeBehind_ = QFileInfo::exists(journal) ? !journal_.reopen(journal, why) : !journal_.start(journal, details_, why);
    list_.replace(std::move(found.markers));
    return list_.count();
}

void SessionMarkers::takeDiscarded(const QString& journal)
{
    journal_.close();
    takeBehind_ = false;
    takeKept_ = SessionExtras{};
    // The journal is deleted in any case; the list is emptied only when the take is what is shown,
    // so a pair shown meanwhile stays.
    QFile::remove(journal);
    if (showsTake_) {
        owner_ = Owner::None;
        showsTake_ = false;
        details_ = SessionDetails{};
        list_.replace({});
    }
}

QByteArray SessionMarkers::takeMarkersFile(const QString& journal) const
{
    // Memory holds the complete list when the take is shown or the journal missed some markers;
    // otherwise the journal on disk is complete and is read.
    if (showsTake_ || takeBehind_)
        return MarkersFileBytes(takeExtras());
    SessionExtras e;
    ReadMarkerJournal(journal, e);
    return MarkersFileBytes(e);
}

void SessionMarkers::takeSaved(const QString& kvd)
{
    if (owner_ != Owner::Take)
        return;
    journal_.close();
    takeBehind_ = false;  // the pair's markers file has them all
    takeKept_ = SessionExtras{};
    owner_ = Owner::Pair;
    // From here on, changes rewrite the pair's markers file instead of the journal.
    file_ = MarkersFileFor(kvd);
    fileUnreadable_ = false;
    emit changed();
}

void SessionMarkers::loadedPairIs(const QString& kvd)
{
    // Asking again for the pair already loaded changes nothing.
    if (kvd == loadedKvd_)
        return;
    if (!kvd.isEmpty()) {
        pairLoaded(kvd);
        return;
    }
    loadedKvd_.clear();
    // An empty name clears the list only when no take is shown, so a take in progress stays on
    // screen.
    if (!showsTake_)
        nothingShown();
}

void SessionMarkers::pairLoaded(const QString& kvd)
{
    // leaveTake runs while showsTake_ is still true, so an unwritten take is caught up or held in
    // takeKept_ before the list is replaced.
    leaveTake();
    journal_.close();
    showsTake_ = false;
    loadedKvd_ = kvd;
    owner_ = Owner::Pair;
    file_ = MarkersFileFor(kvd);
    fileUnreadable_ = false;
    SessionExtras read;
    QString why;
    switch (ReadMarkersFile(file_, read, why)) {
    case MarkersRead::Read:
        break;
    // A missing markers file only means a recording without markers.
    case MarkersRead::Missing:
        read = SessionExtras{};
        break;
    case MarkersRead::Bad:
        read = SessionExtras{};
        // fileUnreadable_ makes the next change move the bad file aside before writing.
        fileUnreadable_ = true;
        tell(QStringLiteral("The markers file \"%1\" cannot be read: %2.\n\nThe recording is loaded without "
                            "markers; the file is left as it is.")
                 .arg(QDir::toNativeSeparators(file_), why));
        break;
    }
    details_ = read.details;
    list_.replace(std::move(read.markers));
}

void SessionMarkers::nothingShown()
{
    leaveTake();
    journal_.close();
    owner_ = Owner::None;
    showsTake_ = false;
    loadedKvd_.clear();
    file_.clear();
    details_ = SessionDetails{};
    list_.replace({});
}

int SessionMarkers::addNow(int kind)
{
    // The result is -1 when nothing is shown or there is no stampNow hook; otherwise it is the
    // index list_.add returns.
    if (owner_ == Owner::None || !hooks_.stampNow)
        return -1;
    return list_.add(hooks_.stampNow(), QString(), 0, kind);
}

SessionExtras SessionMarkers::takeExtras() const
{
    // While a pair is shown, the take's markers are those held in takeKept_, which is empty when
    // the journal had them all.
    return showsTake_ ? extras() : takeKept_;
}

int SessionMarkers::takeMarkerCount() const
{
    return static_cast<int>(takeExtras().markers.size());
}

void SessionMarkers::leaveTake()
{
    if (!showsTake_)
        return;
    QString why;
    // If the catch-up fails, the live list is copied before anything replaces it.
    if (takeBehind_ && !catchUpTake(why))
        takeKept_ = extras();  // written at the end, or by Save As
}

bool SessionMarkers::catchUpTake(QString& why)
{
    if (journalPath_.isEmpty()) {
        why = QStringLiteral("the take has no working file");
        return false;
    }
    const SessionExtras take = takeExtras();
    if (!journal_.isOpen()) {
        const bool opened = QFileInfo::exists(journalPath_) ? journal_.reopen(journalPath_, why)
                                                            : journal_.start(journalPath_, take.details, why);
        if (!opened)
            return false;
    }
    // The details and the whole list are appended, so the file gets everything it missed.
    if (!journal_.appendDetails(take.details, why) || !journal_.appendAll(take.markers, why))
        return false;
    takeBehind_ = false;
    takeKept_ = SessionExtras{};
    // A take that is no longer shown keeps no journal open.
    if (!showsTake_)
        journal_.close();
    return true;
}

bool SessionMarkers::writeUnwrittenTake(QString& why)
{
    if (!takeBehind_)
        return true;
    return catchUpTake(why);
}

void SessionMarkers::keepTake(MarkerList::Change change, int index)
{
    if (journalPath_.isEmpty())
        return;  // a take without a working file (no program folder): kept in memory only
    QString why;
    bool ok;
    if (takeBehind_)
        ok = catchUpTake(why);  // the whole list, so the file has the markers it missed
    else if (change == MarkerList::Change::Added && index >= 0)
        ok = journal_.appendAdd(list_.at(index), why);
    else
        ok = journal_.appendAll(list_.markers(), why);
    if (ok)
        return;
    // Said once: the markers that follow are kept in memory with this one.
    const bool told = takeBehind_;
    takeBehind_ = true;
    if (!told)
        tell(QStringLiteral("A marker could not be written to \"%1\" (%2). The markers are kept in memory, "
                            "and written there when the program ends unless the recording is saved before.")
                 .arg(QDir::toNativeSeparators(journalPath_), why));
}

void SessionMarkers::keep(MarkerList::Change change, int index)
{
    if (change == MarkerList::Change::Replaced)
        return;  // read from where it is kept
    QString why;
    if (owner_ == Owner::Take) {
        keepTake(change, index);
        return;
    }
    if (owner_ != Owner::Pair)
        return;
    if (fileUnreadable_ && QFileInfo::exists(file_)) {
        // The file that could not be read is kept, under a name of its own.
        QString aside = file_ + QStringLiteral(".unreadable");
        // The name tried is NAME.kvm.unreadable, then .unreadable2, .unreadable3 and so on: if
        // .unreadable already exists, the file becomes .unreadable2.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = file_ + QStringLiteral(".unreadable%1").arg(n);
        if (!QFile::rename(file_, aside)) {
            tell(QStringLiteral("The markers were not saved: \"%1\", which could not be read, could not be "
                                "moved aside.").arg(QDir::toNativeSeparators(file_)));
            // fileUnreadable_ stays set, so the next change tries the move again.
            return;
        }
    }
    fileUnreadable_ = false;
    // The whole file is written again from extras() on each change.
    if (!WriteMarkersFile(file_, extras(), why))
        tell(QStringLiteral("The markers could not be saved in \"%1\" (%2). The file there is as it was.")
                 .arg(QDir::toNativeSeparators(file_), why));
}

}  // namespace kv
