#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP) as an event of the program: the
// signal handler only writes the signal's number into a socket pair; a watcher thread
// blocked on the other end posts quitRequested() to the event loop, where the program
// can end through its ordinary exit steps. (The main loop does not watch the socket
// itself: it wakes for every reading, and each watched descriptor costs at every wake.) A second signal that arrives after the first was
// taken (the program is closing) ends the process at once, from the handler itself.
//
// One instance per process. On systems without these signals it does nothing.

#include <QObject>
#include <thread>

namespace kv {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the handlers could not be installed.
    bool installed() const { return installed_; }

signals:
    // `signalNumber` arrived; emitted once, from the event loop.
    void quitRequested(int signalNumber);

private:
    void watch();
    std::thread watcher_;
    bool installed_ = false;
};

}  // namespace kv
