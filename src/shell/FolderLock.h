#pragma once
// One copy of the program per files folder: the working files of a recording (tmp.kvd,
// tmp_record.wav, the unsaved-take mark) and the session and settings files belong to
// the copy that holds the folder's lock. A second copy on the same folder is told which
// folder is in use and by which process, and touches nothing. A lock left behind by a
// copy that died is taken over (its process is gone).

#include <QLockFile>
#include <QString>
#include <memory>

namespace kv {

class FolderLock {
public:
    explicit FolderLock(const QString& folder);
    // False when another copy holds the folder (reason() says which). True when this copy
    // holds it, or when the folder cannot be locked at all (reason() then says why).
    bool acquire();
    const QString& reason() const { return reason_; }

    // The lock file's name in the folder.
    static QString Lock_File_Name() { return QStringLiteral(".kelvane3.lock"); }

private:
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QString reason_;
};

}  // namespace kv
