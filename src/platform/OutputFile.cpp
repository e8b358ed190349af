/*
 * Writes an export to the path the user named. A regular file or a new name goes through
 * QSaveFile, so commit() swaps the finished file into place, while a FIFO, device or other
 * non-regular target is opened directly and written unbuffered. The constructor classifies the
 * path once, and open() then creates one of the two devices. device() hands that device out
 * without a check, so it needs a successful open() first; commit() or cancel() ends the write.
 * errorString() prefers the message kept in error_ over the device's own.
 */
#include "platform/OutputFile.h"

#include <QFileInfo>
#include <sys/stat.h>
#include <sys/types.h>

namespace kv {

OutputFile::OutputFile(const QString& path) : path_(path), special_(IsSpecial(path)) {}

OutputFile::~OutputFile() = default;

bool OutputFile::IsSpecial(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat st {};
    // stat follows links; a path that does not exist fails here and counts as regular, so a new
    // name goes through QSaveFile.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // A folder also counts as special here; open() catches folders separately.
    return !S_ISREG(st.st_mode);
#else
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
#endif
}

bool OutputFile::open()
{
    error_.clear();
    // Checked before special_ because IsSpecial is true for a folder, and checked at open time so
    // a folder made after construction is still refused.
    if (QFileInfo(path_).isDir()) {
        error_ = QStringLiteral("a folder, not a file");
        return false;
    }
    if (special_) {
        // Written straight through, so a device that refuses the bytes says so at once.
        direct_ = std::make_unique<QFile>(path_);
        if (!direct_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            error_ = direct_->errorString();
            return false;
        }
        return true;
    }
    save_ = std::make_unique<QSaveFile>(path_);
    if (!save_->open(QIODevice::WriteOnly)) {
        error_ = save_->errorString();
        return false;
    }
    return true;
}

QIODevice& OutputFile::device()
{
    return special_ ? static_cast<QIODevice&>(*direct_) : static_cast<QIODevice&>(*save_);
}

bool OutputFile::commit()
{
    if (special_) {
        if (!direct_ || !direct_->isOpen())
            return false;
        // error() is checked as well as flush(), so a write that failed earlier is reported even
        // when the final flush succeeds; the device is closed either way.
        const bool ok = direct_->error() == QFileDevice::NoError && direct_->flush();
        if (!ok)
            error_ = direct_->errorString();
        direct_->close();
        return ok;
    }
    // Without a prior open() there is no save_, and error_ keeps whatever open() left there.
    if (!save_ || !save_->commit()) {
        if (save_)
            error_ = save_->errorString();
        return false;
    }
    return true;
}

void OutputFile::cancel()
{
    // A direct target is only closed: bytes already written to a FIFO or device stay written.
    if (save_)
        save_->cancelWriting();
    if (direct_)
        direct_->close();
}

QString OutputFile::errorString() const
{
    if (!error_.isEmpty())
        return error_;
    if (direct_)
        return direct_->errorString();
    return save_ ? save_->errorString() : QString();
}

QFileDevice::Permissions NewFilePermissions()
{
#if defined(Q_OS_UNIX)
    // The mask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With mask 022: 0666 & ~022 = 0644, giving read and write to the owner and read to group and
    // others.
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    return p;
#else
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
#endif
}

}  // namespace kv
