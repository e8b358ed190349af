/*
 * Keeps a comm port entirely in memory. open() succeeds or fails according to the absent,
 * existing, busy and refused sets keyed by CommPort, and records an OpenFailure. While the port is
 * open, output() logs bytes, input() drains received, and unplug() closes it and calls portLost.
 */
#include "platform/CommControl.h"

namespace kv {

bool MemoryCommControl::open(QString* error)
{
    if (open_) {
        if (error)
            *error = QStringLiteral("Port already open");
        return false;
    }
    const QString device = deviceOf(CommPort);
    // Checked before existing, so a port in both sets reports NoDevice.
    if (absent.count(CommPort)) {
        lastFailure_ = {OpenFailure::Kind::NoDevice, device, QStringLiteral("No such file or directory")};
        if (error)
            *error = lastFailure_.systemText;
        return false;
    }
    if (!existing.count(CommPort) || busy.count(CommPort) || refused.count(CommPort)) {
        // Order decides the kind: unknown gives NoPort, then refused gives Permission, else Busy,
        // so a refused and busy port reports Permission.
        if (!existing.count(CommPort))
            lastFailure_ = {OpenFailure::Kind::NoPort, QString(), QStringLiteral("No such port")};
        else if (refused.count(CommPort))
            lastFailure_ = {OpenFailure::Kind::Permission, device, QStringLiteral("Permission denied"), refusedAccess};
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

int MemoryCommControl::rememberDevice(const QString& device, QString* reason)
{
    // A device already remembered keeps its number, so duplicates share one.
    for (const auto& [n, path] : devices)
        if (path == device)
            return n;
    // Takes the lowest free number from 1 to 20; with existing {1,2} it gives 3, and 0 once all
    // are taken.
    for (int n = 1; n <= 20; ++n) {
        if (existing.count(n) || devices.count(n))
            continue;
        devices[n] = device;
        existing.insert(n);
        return n;
    }
    if (reason)
        *reason = QStringLiteral("every port number is in use");
    return 0;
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
    // InputLen 4 with 10 bytes waiting returns 4 and leaves 6; zero or less returns all.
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
    // Bytes arriving while closed are kept for input() but announce nothing.
    if (open_)
        announceArrival();
}

}  // namespace kv
