/*
 * Disables the given actions while the object lives, then re-enables only those that were enabled
 * before and still exist.
 */
#include "upgrade/PortCommandsLock.h"

namespace kv {

PortCommandsLock::PortCommandsLock(const std::vector<QAction*>& actions)
{
    for (QAction* action : actions) {
        if (!action)
            continue;
        held_.push_back({action, action->isEnabled()});
        action->setEnabled(false);
    }
}

PortCommandsLock::~PortCommandsLock()
{
    for (const Held& h : held_)
        if (h.action && h.wasEnabled)
            h.action->setEnabled(true);
}

}  // namespace kv
