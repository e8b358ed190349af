// Replacing a small file only by complete contents; see the header.

#include "platform/WholeFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv {

namespace {

bool Fail(QString* reason, const QString& why)
{
    if (reason)
        *reason = why;
    return false;
}

// Every byte written and flushed to the file system, and the file at least that long.
bool WriteFlushed(QFileDevice& f, const QByteArray& bytes)
{
    // A short write is retried, so a full disk ends it with the system's reason.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return f.flush() && f.size() >= bytes.size();
}

// Rewrites an existing file in place; used when no temporary file can be made beside it.
bool Write_In_Place(const QString& path, const QByteArray& bytes, QString* reason)
{
    QFile f(path);
    // Unbuffered, so a failed write leaves nothing pending that could reach the file later.
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered))  // neither truncates nor appends
        return Fail(reason, f.errorString());
    const QByteArray old = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Fail(reason, f.errorString());

    if (f.seek(0) && WriteFlushed(f, bytes) && f.resize(bytes.size()) && f.size() == bytes.size()) {
        f.close();
        if (f.error() == QFileDevice::NoError)
            return true;
        return Fail(reason, f.errorString());
    }
    const QString why = f.errorString();
    // The old bytes fit where they were: put them back.
    f.unsetError();
    if (f.seek(0))
        WriteFlushed(f, old);
    f.resize(old.size());
    f.close();
    return Fail(reason, why);
}

}  // namespace

bool Write_Whole_File(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        // The folder may refuse the temporary file while the file itself is writable.
        const QFileInfo info(path);
        if (info.isFile() && info.isWritable())
            return Write_In_Place(path, bytes, reason);
        return Fail(reason, f.errorString());
    }
    if (!WriteFlushed(f, bytes)) {
        const QString why = f.errorString();
        f.cancelWriting();
        f.commit();  // removes the temporary file; the target stays as it was
        return Fail(reason, why);
    }
    if (!f.commit() || f.error() != QFileDevice::NoError)
        return Fail(reason, f.errorString());
    return true;
}

}  // namespace kv
