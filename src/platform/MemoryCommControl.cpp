#include "platform/CommControl.h"

namespace kv {

bool MemoryCommControl::open(QString* error)
{
    if (open_) {
        if (error)
            *error = QStringLiteral("Port already open");
        return false;
    }
    const QString device = QStringLiteral("mem:%1").arg(CommPort);
    if (!existing.count(CommPort) || busy.count(CommPort) || refused.count(CommPort)) {
        if (!existing.count(CommPort))
            lastFailure_ = {OpenFailure::Kind::NoPort, QString(), QStringLiteral("No such port")};
        else if (refused.count(CommPort))
            lastFailure_ = {OpenFailure::Kind::Permission, device, QStringLiteral("Permission denied")};
        else
            lastFailure_ = {OpenFailure::Kind::Busy, device, QStringLiteral("Port busy")};
        if (error)
            *error = lastFailure_.systemText;
        return false;
    }
    lastFailure_ = {};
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
