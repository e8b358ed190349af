#pragma once
// Port numbers 1..20 to device paths. On Windows port N is "COM<N>". Elsewhere the
// file "ports.map" beside the program may pin numbers to devices, one "N=device path"
// per line (a /dev/serial/by-id path follows its device when it is replugged); the
// numbers the file does not name go, in ascending order, to the machine's serial ports
// sorted by their device path, skipping the devices the file already names.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

namespace kv {

constexpr int kMaxPort = 20;

// N -> device path, from the text of a port map file. Blank lines, lines starting
// with '#' and lines that do not read "N=path" with N in 1..20 are ignored; a relative
// path is taken relative to `baseDir`. A later line for the same number wins.
std::map<int, QString> ParsePortMap(const QString& text, const QString& baseDir = {});

// Device path of every port number 1..20 (empty = no such port). `canonical` turns a
// path into the device it names (symbolic links followed), or empty when the device is
// absent; it decides which enumerated devices the map already uses.
std::array<QString, kMaxPort + 1> ResolvePorts(const std::map<int, QString>& mapped,
                                               QStringList enumerated,
                                               const std::function<QString(const QString&)>& canonical);

// The resolution on this machine: reads "<appDir>/ports.map" (if any) and enumerates
// the serial ports. `overrides` pin numbers for this run only (a device given on the
// command line) and win over the file. On Windows every N is "COM<N>" unless overridden.
std::array<QString, kMaxPort + 1> MachinePorts(const QString& appDir, const std::map<int, QString>& overrides = {});

}  // namespace kv
