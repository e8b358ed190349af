#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP) as an event of the program: the
// signal handler only writes the signal's number into a socket pair; a socket notifier
// on the other end emits quitRequested() from the event loop, where the program can end
// through its ordinary exit steps. A second signal that arrives after the first was
// taken (the program is closing) ends the process at once, from the handler itself.
//
// One instance per process. On systems without these signals it does nothing.

#include <QObject>

class QSocketNotifier;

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
    void onReadable();
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace kv
