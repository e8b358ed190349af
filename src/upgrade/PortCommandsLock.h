#pragma once
// Keeps the commands that would start another use of the port (Connect, the Port
// items, the sensor items, the upgrade itself) disabled while the upgrade holds the
// port, and gives each back the enabled state it had when it ends.

#include <QAction>
#include <QPointer>
#include <vector>

namespace kv {

class PortCommandsLock {
public:
    // Disables every action given (null entries are skipped).
    explicit PortCommandsLock(const std::vector<QAction*>& actions);
    // Each action still there is enabled again if it was enabled before.
    ~PortCommandsLock();

    PortCommandsLock(const PortCommandsLock&) = delete;
    PortCommandsLock& operator=(const PortCommandsLock&) = delete;

private:
    struct Held {
        QPointer<QAction> action;
        bool wasEnabled;
    };
    std::vector<Held> held_;
};

}  // namespace kv
