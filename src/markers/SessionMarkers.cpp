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
    QString why;
    if (!journal.isEmpty() && !journal_.start(journal, details, why))
        tell(QStringLiteral("The markers of this recording cannot be kept safe: \"%1\" cannot be written (%2). "
                            "They are kept in memory until the recording is saved.")
                 .arg(QDir::toNativeSeparators(journal), why));
    list_.replace({});
}

void SessionMarkers::takeStartFound(const QDateTime& start)
{
    if (owner_ != Owner::Take || !start.isValid())
        return;
    details_.start = start;
    QString why;
    journal_.appendDetails(details_, why);
    emit changed();
}

int SessionMarkers::takeRecovered(const QString& journal)
{
    SessionExtras found;
    ReadMarkerJournal(journal, found);
    owner_ = Owner::Take;
    showsTake_ = true;
    loadedKvd_.clear();
    file_.clear();
    fileUnreadable_ = false;
    details_ = found.details;
    QString why;
    if (QFileInfo::exists(journal))
        journal_.reopen(journal, why);
    else
        journal_.start(journal, details_, why);
    list_.replace(std::move(found.markers));
    return list_.count();
}

void SessionMarkers::takeDiscarded(const QString& journal)
{
    journal_.close();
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
    if (showsTake_)
        return MarkersFileBytes(extras());
    SessionExtras e;
    ReadMarkerJournal(journal, e);
    return MarkersFileBytes(e);
}

void SessionMarkers::takeSaved(const QString& kvd)
{
    if (owner_ != Owner::Take)
        return;
    journal_.close();
    owner_ = Owner::Pair;
    file_ = MarkersFileFor(kvd);
    fileUnreadable_ = false;
    emit changed();
}

void SessionMarkers::loadedPairIs(const QString& kvd)
{
    if (kvd == loadedKvd_)
        return;
    if (!kvd.isEmpty()) {
        pairLoaded(kvd);
        return;
    }
    loadedKvd_.clear();
    if (!showsTake_)
        nothingShown();
}

void SessionMarkers::pairLoaded(const QString& kvd)
{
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
    case MarkersRead::Missing:
        read = SessionExtras{};
        break;
    case MarkersRead::Bad:
        read = SessionExtras{};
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
    journal_.close();
    owner_ = Owner::None;
    showsTake_ = false;
    loadedKvd_.clear();
    file_.clear();
    details_ = SessionDetails{};
    list_.replace({});
}

bool SessionMarkers::addNow()
{
    if (owner_ == Owner::None || !hooks_.stampNow)
        return false;
    list_.add(hooks_.stampNow());
    return true;
}

void SessionMarkers::keep(MarkerList::Change change, int index)
{
    if (change == MarkerList::Change::Replaced)
        return;  // read from where it is kept
    QString why;
    if (owner_ == Owner::Take) {
        const bool ok = change == MarkerList::Change::Added && index >= 0
            ? journal_.appendAdd(list_.at(index), why)
            : journal_.appendAll(list_.markers(), why);
        if (!ok && journal_.isOpen())
            tell(QStringLiteral("A marker could not be written to \"%1\" (%2); it is kept in memory until the "
                                "recording is saved.")
                     .arg(QDir::toNativeSeparators(journal_.path()), why));
        return;
    }
    if (owner_ != Owner::Pair)
        return;
    if (fileUnreadable_ && QFileInfo::exists(file_)) {
        // The file that could not be read is kept, under a name of its own.
        QString aside = file_ + QStringLiteral(".unreadable");
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = file_ + QStringLiteral(".unreadable%1").arg(n);
        if (!QFile::rename(file_, aside)) {
            tell(QStringLiteral("The markers were not saved: \"%1\", which could not be read, could not be "
                                "moved aside.").arg(QDir::toNativeSeparators(file_)));
            return;
        }
    }
    fileUnreadable_ = false;
    if (!WriteMarkersFile(file_, extras(), why))
        tell(QStringLiteral("The markers could not be saved in \"%1\" (%2). The file there is as it was.")
                 .arg(QDir::toNativeSeparators(file_), why));
}

}  // namespace kv
