/*
 * Turns the ports a failed instrument search tried, and those whose device was not there, into
 * text for the Retry box and for the status line. Both lists go through Port_List, which names up
 * to six ports as "CommN (path)" and counts the rest. Each path is cut by Short_Device_Path to the
 * width of its place: 40 characters in the box and 28 on the status line. An empty tried list is
 * replaced by where the search looked.
 */
#include "link/PortsTried.h"

#include <QStringList>

namespace kv {

namespace {
constexpr int kPathChars = 40;     // a device path in the box
constexpr int kNotePathChars = 28;  // and on the status line
constexpr int kListed = 6;          // ports named before "and N more"
const QChar kEllipsis(0x2026);

// With eight ports, six are named and " and 2 more" follows. With six or fewer, all are named and
// nothing is added.
QString Port_List(const std::vector<PortTried>& tried, int pathChars)
{
    QStringList names;
    for (size_t i = 0; i < tried.size() && i < size_t(kListed); ++i)
        names << Port_Tried_Name(tried[i], pathChars);
    QString text = names.join(QStringLiteral(", "));
    if (tried.size() > size_t(kListed))
        text += QStringLiteral(" and %1 more").arg(tried.size() - size_t(kListed));
    return text;
}
}  // namespace

QString Short_Device_Path(const QString& path, int maxChars)
{
    if (path.size() <= maxChars)
        return path;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // As many last parts as fit behind "…/".
    QString tail;
    // Parts are joined from the last one backwards while they fit with the 2 characters of "…/".
    // At 16 characters, "/dev/pts/kelvane3-sim" keeps "kelvane3-sim" (14 with the prefix), stops
    // at "pts/kelvane3-sim" (18) and gives "…/kelvane3-sim".
    for (int i = parts.size() - 1; i >= 0; --i) {
        const QString longer = tail.isEmpty() ? parts[i] : parts[i] + QLatin1Char('/') + tail;
        if (longer.size() + 2 > maxChars)
            break;
        tail = longer;
    }
    if (!tail.isEmpty())
        return QString(kEllipsis) + QLatin1Char('/') + tail;
    // The last part alone is too long: its start and end, "…" between.
    const QString last = parts.isEmpty() ? path : parts.last();
    // Three characters go to "…/" and the middle "…". At 10 characters, room is 7, split 3 before
    // and 4 after, making 10 in all. Room is held at 2 or more.
    const int room = std::max(2, maxChars - 3);
    const int head = room / 2, end = room - head;
    return QString(kEllipsis) + QLatin1Char('/') + last.left(head) + kEllipsis + last.right(end);
}

QString Port_Tried_Name(const PortTried& port, int maxChars)
{
    // A port with no known device path is named by its number alone.
    if (port.second.isEmpty())
        return QStringLiteral("Comm%1").arg(port.first);
    return QStringLiteral("Comm%1 (%2)").arg(port.first).arg(Short_Device_Path(port.second, maxChars));
}

QString Ports_Tried_Detail(const std::vector<PortTried>& tried, const std::vector<PortTried>& missing)
{
    QString text = tried.empty()
                       ? QStringLiteral("No serial device could be opened. Looked for: the serial ports, /dev/ttyUSB*, "
                                        "/dev/ttyACM*, /dev/serial/by-id/ and the ports in ports.map.\n")
                       : QStringLiteral("Tried: %1.\n").arg(Port_List(tried, kPathChars));
    if (!missing.empty())
        text += QStringLiteral("Not there: %1 (is the instrument plugged in, the simulator running?)\n")
                    .arg(Port_List(missing, kPathChars));
    return text + QStringLiteral("To give another device (or the simulator's link), choose Source > Port > Device\u2026");
}

QString Ports_Tried_Note(const std::vector<PortTried>& tried, const std::vector<PortTried>& missing)
{
    QString text = tried.empty() ? QStringLiteral("No serial device found \u2014 Source > Port > Device\u2026 takes one")
                                 : QStringLiteral("No instrument on %1").arg(Port_List(tried, kNotePathChars));
    if (!missing.empty())
        text += QStringLiteral(" \u00B7 not there: %1").arg(Port_List(missing, kNotePathChars));
    return text;
}

}  // namespace kv
