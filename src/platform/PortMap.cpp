#include "platform/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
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
        if (eq <= 0)
            continue;
        bool ok = false;
        const int n = line.left(eq).trimmed().toInt(&ok);
        QString path = line.mid(eq + 1).trimmed();
        if (!ok || n < 1 || n > kMaxPort || path.isEmpty())
            continue;
        if (!baseDir.isEmpty() && QDir::isRelativePath(path))
            path = QDir(baseDir).filePath(path);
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
    for (const auto& [n, path] : mapped) {
        ports[n] = path;
        used.insert(path);
        const QString c = canonical ? canonical(path) : QString();
        if (!c.isEmpty())
            used.insert(c);
    }
    std::sort(enumerated.begin(), enumerated.end());
    enumerated.removeDuplicates();
    int n = 1;
    for (const QString& dev : enumerated) {
        const QString c = canonical ? canonical(dev) : QString();
        if (used.count(dev) || (!c.isEmpty() && used.count(c)))
            continue;
        while (n <= kMaxPort && mapped.count(n))
            ++n;
        if (n > kMaxPort)
            break;
        ports[n++] = dev;
    }
    return ports;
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
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        mapped = ParsePortMap(QString::fromUtf8(file.readAll()), appDir);
    for (const auto& [n, path] : overrides)
        if (n >= 1 && n <= kMaxPort)
            mapped[n] = path;
    QStringList enumerated;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        enumerated << info.systemLocation();
    return ResolvePorts(mapped, enumerated, [](const QString& p) { return QFileInfo(p).canonicalFilePath(); });
#endif
}

}  // namespace kv
