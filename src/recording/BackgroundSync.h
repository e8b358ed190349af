#pragma once
// Pushes a file's written data on to the disk from a thread of its own, so the caller
// never waits for the disk. A sync can take a tenth of a second or more when other
// writers keep the disk busy; on the window's thread that would hold up the window.
//
// request(fd) takes a duplicate of the descriptor (the caller may close its own at once)
// and returns; the worker syncs the duplicate and closes it. Requests that come while a
// sync runs are merged into one that follows it: the data written by then is covered.
// The destructor waits for the sync in progress and the one asked for after it.
// (On Windows, where a file held open elsewhere cannot be removed, request() syncs at
// once instead.)
//
// What this guards against is a power cut. A program that dies (killed, crashed) loses
// nothing a write() handed to the operating system, synced or not.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv {

class BackgroundSync {
public:
    BackgroundSync() = default;
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Asks for the data written to `fd` so far to reach the disk. False when the
    // descriptor could not be duplicated (nothing was asked).
    bool request(int fd);
    // Waits until every sync asked for so far is done (for a test or a caller that must
    // know the data is on the disk).
    void wait();
    // Syncs carried out so far.
    int done() const;

private:
    void run();

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread worker_;
    int pending_ = -1;  // duplicate descriptor waiting for the worker
    bool busy_ = false;
    bool quit_ = false;
    int done_ = 0;
};

}  // namespace kv
