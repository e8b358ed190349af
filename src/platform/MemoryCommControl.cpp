#include "platform/CommControl.h"

namespace kv {

bool MemoryCommControl::open(QString* error)
{
    if (open_) {
        if (error)
            *error = QStringLiteral("Port already open");
        return false;
    }
    if (!existing.count(CommPort) || busy.count(CommPort)) {
        if (error)
            *error = existing.count(CommPort) ? QStringLiteral("Port busy") : QStringLiteral("No such port");
        return false;
    }
    open_ = true;
    ++openCount;
    return true;
}

void MemoryCommControl::unplug()
{
    if (!open_)
        return;
    open_ = false;
    if (portLost)
        portLost();
}

QByteArray MemoryCommControl::input()
{
    if (!open_)
        return {};
    const int n = InputLen > 0 ? std::min<int>(InputLen, received.size()) : received.size();
    QByteArray out = received.left(n);
    received.remove(0, n);
    return out;
}

bool MemoryCommControl::output(const QByteArray& bytes)
{
    if (!open_)
        return false;
    written += bytes;
    writes.push_back(bytes);
    return true;
}

void MemoryCommControl::arrive(const QByteArray& bytes)
{
    received += bytes;
    if (open_)
        announceArrival();
}

}  // namespace kv
