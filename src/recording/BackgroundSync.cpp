#include "recording/BackgroundSync.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kv {

namespace {

int Duplicate(int fd)
{
#if defined(Q_OS_WIN)
    return _dup(fd);
#else
    return ::dup(fd);
#endif
}

void Sync_And_Close(int fd)
{
#if defined(Q_OS_WIN)
    _commit(fd);
    _close(fd);
#elif defined(Q_OS_LINUX)
    ::fdatasync(fd);
    ::close(fd);
#else
    ::fsync(fd);
    ::close(fd);
#endif
}

}  // namespace

BackgroundSync::~BackgroundSync()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool BackgroundSync::request(int fd)
{
    if (fd < 0)
        return false;
#if defined(Q_OS_WIN)
    // A file another handle holds open cannot be removed there, and the take's data
    // file is removed at the next Record: the sync is done here and now.
    const bool ok = _commit(fd) == 0;
    std::lock_guard<std::mutex> lock(m_);
    ++done_;
    return ok;
#endif
    const int dup = Duplicate(fd);
    if (dup < 0)
        return false;
    int older = -1;
    {
        std::lock_guard<std::mutex> lock(m_);
        // A request not yet taken up is covered by this one: the data of both is in
        // the file by now, and one sync of the file pushes all of it.
        older = pending_;
        pending_ = dup;
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    if (older >= 0) {
#if defined(Q_OS_WIN)
        _close(older);
#else
        ::close(older);
#endif
    }
    cv_.notify_all();
    return true;
}

void BackgroundSync::wait()
{
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return pending_ < 0 && !busy_; });
}

int BackgroundSync::done() const
{
    std::lock_guard<std::mutex> lock(m_);
    return done_;
}

void BackgroundSync::run()
{
    std::unique_lock<std::mutex> lock(m_);
    while (true) {
        cv_.wait(lock, [this] { return quit_ || pending_ >= 0; });
        if (pending_ < 0)
            return;  // quitting with nothing left to sync
        const int fd = pending_;
        pending_ = -1;
        busy_ = true;
        lock.unlock();
        Sync_And_Close(fd);
        lock.lock();
        busy_ = false;
        ++done_;
        cv_.notify_all();
    }
}

}  // namespace kv
