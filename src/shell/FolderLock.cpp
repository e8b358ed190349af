#include "shell/FolderLock.h"

#include <QDir>
#include <limits>

namespace kv {

FolderLock::FolderLock(const QString& folder)
    : folder_(folder), lock_(std::make_unique<QLockFile>(QDir(folder).filePath(Lock_File_Name())))
{
    // A lock is stale when its process is gone; its age counts only after 24 days (the
    // longest time the lock takes; a time of 0 would turn the look at the process off).
    lock_->setStaleLockTime(std::numeric_limits<int>::max());
}

bool FolderLock::acquire()
{
    if (lock_->tryLock(0))
        return true;
    const QString where = QDir::toNativeSeparators(folder_);
    if (lock_->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        if (lock_->getLockInfo(&pid, &host, &app))
            reason_ = QStringLiteral("Kelvane3: the folder %1 is in use by another copy of Kelvane 3 (process %2 on %3); "
                                     "close that copy first")
                          .arg(where)
                          .arg(pid)
                          .arg(host.isEmpty() ? QStringLiteral("this machine") : host);
        else
            reason_ = QStringLiteral("Kelvane3: the folder %1 is in use by another copy of Kelvane 3").arg(where);
        return false;
    }
    // A folder this copy may not write to holds no working files of its own either: the
    // program runs (and says so), as it did before there was a lock.
    reason_ = QStringLiteral("Kelvane3: the folder %1 cannot be locked for this copy (%2)")
                  .arg(where, lock_->error() == QLockFile::PermissionError ? QStringLiteral("no permission")
                                                                              : QStringLiteral("unknown error"));
    return true;
}

}  // namespace kv
