// Arbitrary bytes as a "ports.map" file and as the machine's list of serial devices: the
// map reader keeps only numbers 1..20 with a path, and the resolution gives every number
// at most one device, the mapped ones as mapped and no device twice.
//
// Input: the map file's bytes, then a zero byte, then device paths one a line.
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <set>

#include "platform/PortMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = all.indexOf('\0');
    const QByteArray mapBytes = split < 0 ? all : all.left(split);
    const QByteArray devBytes = split < 0 ? QByteArray() : all.mid(split + 1);

    const QString base = QStringLiteral("/opt/kv");
    // The program reads the file as UTF-8 text.
    const std::map<int, QString> mapped = kv::ParsePortMap(QString::fromUtf8(mapBytes), base);
    for (const auto& [n, path] : mapped) {
        if (n < 1 || n > kv::kMaxPort || path.isEmpty() || QDir::isRelativePath(path))
            __builtin_trap();
    }
    // Without a folder a relative path stays as written.
    for (const auto& [n, path] : kv::ParsePortMap(QString::fromUtf8(mapBytes))) {
        if (n < 1 || n > kv::kMaxPort || path.isEmpty() || path != path.trimmed())
            __builtin_trap();
    }

    QStringList enumerated;
    for (const QByteArray& line : devBytes.split('\n'))
        if (!line.isEmpty())
            enumerated << QString::fromUtf8(line);
    // Two names of one device: a path and the same path under "/by-id".
    const auto canonical = [](const QString& p) {
        return p.startsWith(QLatin1String("/by-id")) ? p.mid(6) : p;
    };
    const auto ports = kv::ResolvePorts(mapped, enumerated, canonical);

    if (!ports[0].isEmpty())
        __builtin_trap();
    std::set<QString> given;
    QString lastEnumerated;
    for (int n = 1; n <= kv::kMaxPort; ++n) {
        const auto m = mapped.find(n);
        if (m != mapped.end()) {
            if (ports[n] != m->second)
                __builtin_trap();
            continue;
        }
        if (ports[n].isEmpty())
            continue;
        // An unmapped number holds an enumerated device the map does not name, in
        // ascending order of path, each device once.
        if (!enumerated.contains(ports[n]) || !given.insert(ports[n]).second)
            __builtin_trap();
        if (!lastEnumerated.isEmpty() && !(lastEnumerated < ports[n]))
            __builtin_trap();
        lastEnumerated = ports[n];
        for (const auto& [k, path] : mapped)
            if (path == ports[n] || canonical(path) == canonical(ports[n]))
                __builtin_trap();
    }
    return 0;
}
