#pragma once
// The file an export writes, taken as the user gave it. A regular file (or a name not
// yet in use) is written under a temporary name beside it and takes its place whole at
// commit(), so a failed export leaves an earlier file as it was. Anything else that can
// be written (a FIFO, a device such as /dev/null or a terminal) is opened and written
// into as it is: it is never replaced by a regular file. A folder is refused.

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace kv {

class OutputFile {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile();

    // False with errorString() when the target cannot be written.
    bool open();
    // The device to write to (after a successful open()).
    QIODevice& device();
    // The target is not a regular file (or a new name): written into as it is.
    bool special() const { return special_; }
    // Puts the written file in place (a regular file) or ends the writing (a FIFO or a
    // device). False with errorString() when the bytes did not all reach the target.
    bool commit();
    // Leaves a regular file's target as it was.
    void cancel();
    QString errorString() const;

    // True when `path` names something other than a regular file (following links):
    // a FIFO, a device, a socket or a folder. False for a regular file and a new name.
    static bool IsSpecial(const QString& path);

private:
    QString path_;
    bool special_ = false;
    std::unique_ptr<QSaveFile> save_;
    std::unique_ptr<QFile> direct_;
    QString error_;
};

// The access rights a new file gets from the process's file mode mask (0644 under the
// usual mask 022), as permissions for QFile::setPermissions.
QFileDevice::Permissions NewFilePermissions();

}  // namespace kv
