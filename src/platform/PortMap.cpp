/*
 * Maps port numbers 1..kMaxPort to serial device paths. ParsePortMap turns ports.map text into
 * pinned numbers, and ResolvePorts gives the remaining numbers to enumerated devices, matching
 * names through a canonical-path function. PortNumberForDevice picks a number for a device the
 * user names, and PortMapWithDevice rewrites the text with that pin. RememberDevice chains these
 * steps: read the file, merge the overrides, resolve, choose, and write the file whole only when
 * it changes. MachinePorts only reads, merges and resolves; on Windows the numbers are fixed COM
 * names.
 */
#include "platform/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include "platform/WholeFileWrite.h"
#include <algorithm>
#include <set>

namespace kv {

std::map<int, QString> ParsePortMap(const QString& text, const QString& baseDir)
{
    std::map<int, QString> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 drops lines with no '=' and lines starting with '=' (no number).
        if (eq <= 0)
            continue;
        bool ok = false;
        // For "3 = /dev/ttyUSB0", n is 3 and path is "/dev/ttyUSB0"; "0=x", "21=x" and "a=x" are
        // skipped by the next check.
        const int n = line.left(eq).trimmed().toInt(&ok);
        QString path = line.mid(eq + 1).trimmed();
        if (!ok || n < 1 || n > kMaxPort || path.isEmpty())
            continue;
        // With baseDir "/opt/kv", "ttyX" becomes "/opt/kv/ttyX"; an absolute path is kept as
        // written.
        if (!baseDir.isEmpty() && QDir::isRelativePath(path))
            path = QDir(baseDir).filePath(path);
        // Assignment, not insert, so a later line for the same number replaces an earlier one.
        out[n] = path;
    }
    return out;
}

std::array<QString, kMaxPort + 1> ResolvePorts(const std::map<int, QString>& mapped,
                                               QStringList enumerated,
                                               const std::function<QString(const QString&)>& canonical)
{
    std::array<QString, kMaxPort + 1> ports;
    std::set<QString> used;
    // Pinned numbers are placed first, and both the written path and its canonical form go into
    // used, so an enumerated name for the same device gets no second number.
    for (const auto& [n, path] : mapped) {
        ports[n] = path;
        used.insert(path);
        const QString c = canonical ? canonical(path) : QString();
        if (!c.isEmpty())
            used.insert(c);
    }
    std::sort(enumerated.begin(), enumerated.end());
    enumerated.removeDuplicates();
    // One number per device: a by-id name whose device is listed under its kernel name
    // as well yields to that name.
    auto byId = [](const QString& p) { return p.contains(QLatin1String("/serial/by-id/")); };
    // The list was sorted first, so each half stays sorted with kernel names ahead of by-id names;
    // the dedup below then keeps the kernel name and drops a by-id link to the same device.
    std::stable_partition(enumerated.begin(), enumerated.end(), [&](const QString& p) { return !byId(p); });
    QStringList distinct;
    std::set<QString> seen;
    for (const QString& dev : enumerated) {
        const QString c = canonical ? canonical(dev) : QString();
        // An empty canonical form (device absent, or no canonical function) is never treated as a
        // duplicate.
        if (!c.isEmpty() && !seen.insert(c).second)
            continue;
        distinct << dev;
    }
    // Sorted again so numbers follow path order, with any surviving by-id names mixed back in.
    std::sort(distinct.begin(), distinct.end());
    int n = 1;
    for (const QString& dev : distinct) {
        const QString c = canonical ? canonical(dev) : QString();
        if (used.count(dev) || (!c.isEmpty() && used.count(c)))
            continue;
        // Example: with 2 pinned and distinct devices [/dev/ttyACM0, /dev/ttyUSB0], ttyACM0 gets 1
        // and ttyUSB0 gets 3.
        while (n <= kMaxPort && mapped.count(n))
            ++n;
        // Devices beyond the 20th free number get no port.
        if (n > kMaxPort)
            break;
        ports[n++] = dev;
    }
    return ports;
}

QStringList UsbSerialDevices(const QString& devDir)
{
    QStringList out;
    const QDir dev(devDir);
    // QDir::System is needed because device nodes are not regular files.
    for (const QString& name : dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                             QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        out << dev.filePath(name);
    const QDir byId(dev.filePath(QStringLiteral("serial/by-id")));
    for (const QString& name : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        out << byId.filePath(name);
    std::sort(out.begin(), out.end());
    return out;
}

int PortNumberForDevice(const std::map<int, QString>& mapped, const std::array<QString, kMaxPort + 1>& resolved,
                        const QString& device, const std::function<QString(const QString&)>& canonical)
{
    const QString c = canonical ? canonical(device) : QString();
    auto same = [&](const QString& path) {
        if (path.isEmpty())
            return false;
        if (path == device)
            return true;
        const QString pc = canonical ? canonical(path) : QString();
        // A canonical match counts only when the device itself resolves; an absent path's empty
        // form never equals it.
        return !c.isEmpty() && pc == c;
    };
    for (const auto& [n, path] : mapped)
        if (same(path))
            return n;
    for (int n = 1; n <= kMaxPort; ++n)
        if (!mapped.count(n) && same(resolved[n]))
            return n;
    // The first unpinned number that no enumerated device holds on this run.
    for (int n = 1; n <= kMaxPort; ++n)
        if (!mapped.count(n) && resolved[n].isEmpty())
            return n;
    // Last resort: an unpinned number taken from whichever enumerated device holds it now.
    for (int n = 1; n <= kMaxPort; ++n)
        if (!mapped.count(n))
            return n;
    return 0;
}

QString PortMapWithDevice(const QString& text, int port, const QString& device)
{
    QStringList kept;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        const int eq = t.indexOf(QLatin1Char('='));
        bool ok = false;
        // A line for this port is dropped whatever its path; comments (even "#3=x") and other
        // numbers are kept untrimmed.
        if (!t.startsWith(QLatin1Char('#')) && eq > 0 && t.left(eq).trimmed().toInt(&ok) == port && ok)
            continue;
        kept << line;
    }
    // Example: "1=/dev/a\n3=/dev/b\n" with port 3 and /dev/c splits into
    // ["1=/dev/a","3=/dev/b",""], keeps ["1=/dev/a",""], drops the blank, and returns
    // "1=/dev/a\n3=/dev/c\n".
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    kept << QStringLiteral("%1=%2").arg(port).arg(device);
    return kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

QString Canonical_Device(const QString& p)
{
    // Resolves links and returns empty for a path that does not exist.
    return QFileInfo(p).canonicalFilePath();
}

QStringList Enumerated_Devices()
{
    QStringList enumerated;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        enumerated << info.systemLocation();
    enumerated << UsbSerialDevices();
    return enumerated;
}

}  // namespace

int RememberDevice(const QString& appDir, const QString& device, const std::map<int, QString>& overrides,
                   QString* reason)
{
    const QString file = QDir(appDir).filePath(QStringLiteral("ports.map"));
    QString text;
    QFile in(file);
    // A missing file is just an empty map; an existing file that cannot be read stops here, so it
    // is never rewritten with only the new line.
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            if (reason)
                *reason = QStringLiteral("%1: %2").arg(file, in.errorString());
            return 0;
        }
        text = QString::fromUtf8(in.readAll());
        in.close();
    }
    const std::map<int, QString> inFile = ParsePortMap(text, appDir);
    // Overrides only shape the choice of number; the text written comes from the file alone.
    std::map<int, QString> mapped = inFile;
    for (const auto& [n, path] : overrides)
        if (n >= 1 && n <= kMaxPort)
            mapped[n] = path;
    const auto resolved = ResolvePorts(mapped, Enumerated_Devices(), Canonical_Device);
    const int n = PortNumberForDevice(mapped, resolved, device, Canonical_Device);
    if (n == 0) {
        if (reason)
            *reason = QStringLiteral("%1 names all %2 ports already").arg(file).arg(kMaxPort);
        return 0;
    }
    // Already in the file under that number: nothing to write.
    const auto it = inFile.find(n);
    // An exact string comparison: if the file gives number 3 to a by-id link and the same device
    // is given by its kernel name, n is 3 but the line is rewritten to that name.
    if (it != inFile.end() && it->second == device)
        return n;
    QString why;
    if (!Write_Whole_File(file, PortMapWithDevice(text, n, device).toUtf8(), &why)) {
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(file, why);
        return 0;
    }
    return n;
}

std::array<QString, kMaxPort + 1> MachinePorts(const QString& appDir, const std::map<int, QString>& overrides)
{
#ifdef Q_OS_WIN
    Q_UNUSED(appDir);
    std::array<QString, kMaxPort + 1> ports;
    for (int n = 1; n <= kMaxPort; ++n)
        ports[n] = QStringLiteral("COM%1").arg(n);
    for (const auto& [n, path] : overrides)
        if (n >= 1 && n <= kMaxPort)
            ports[n] = path;
    return ports;
#else
    std::map<int, QString> mapped;
    QFile file(QDir(appDir).filePath(QStringLiteral("ports.map")));
    // An absent or unreadable file leaves the map empty, with no error reported.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        mapped = ParsePortMap(QString::fromUtf8(file.readAll()), appDir);
    for (const auto& [n, path] : overrides)
        if (n >= 1 && n <= kMaxPort)
            mapped[n] = path;
    return ResolvePorts(mapped, Enumerated_Devices(), Canonical_Device);
#endif
}

}  // namespace kv
