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
// absent; it decides which enumerated devices the map already uses, and which
// enumerated names are one device (a by-id name yields to the kernel's name).
std::array<QString, kMaxPort + 1> ResolvePorts(const std::map<int, QString>& mapped,
                                               QStringList enumerated,
                                               const std::function<QString(const QString&)>& canonical);

// The devices a USB instrument appears as, below `devDir` ("/dev"): the kernel's
// "ttyUSB*" (USB serial adapters) and "ttyACM*" (USB modems), and the stable names udev
// gives them in "serial/by-id/". Sorted; the by-id names are links to the others.
QStringList UsbSerialDevices(const QString& devDir = QStringLiteral("/dev"));

// The port number a device the user gives gets: the number the map (or, for this run,
// `resolved`) already gives it, the same device under another name included; else the
// first number no device holds now; else the first number the map does not name. 0
// when the map names all 20 numbers and none of them is this device.
int PortNumberForDevice(const std::map<int, QString>& mapped, const std::array<QString, kMaxPort + 1>& resolved,
                        const QString& device, const std::function<QString(const QString&)>& canonical);

// The text of a port map with number `port` pinned to `device`: every earlier line for
// that number goes, everything else (comments, other numbers) stays as it was, and
// "N=device" ends the text.
QString PortMapWithDevice(const QString& text, int port, const QString& device);

// Pins `device` in "<appDir>/ports.map" (written whole, the rest of the file kept) under
// the number PortNumberForDevice gives it on this machine, with `overrides` counted as
// mapped; returns the number, or 0 with the reason when none is free or the file cannot
// be written.
int RememberDevice(const QString& appDir, const QString& device, const std::map<int, QString>& overrides,
                   QString* reason = nullptr);

// The resolution on this machine: reads "<appDir>/ports.map" (if any) and enumerates
// the serial ports (those the system lists, and UsbSerialDevices()). `overrides` pin numbers for this run only (a device given on the
// command line) and win over the file. On Windows every N is "COM<N>" unless overridden.
std::array<QString, kMaxPort + 1> MachinePorts(const QString& appDir, const std::map<int, QString>& overrides = {});

}  // namespace kv
