#pragma once
// What a search that found no instrument says about the devices it tried: the port
// numbers with their device paths, shortened where long, in the Retry box and on the
// status line, or, when there was none to try, where it looked and how to give one.

#include <QString>
#include <utility>
#include <vector>

namespace kv {

// A port tried and its device path (empty when not known).
using PortTried = std::pair<int, QString>;

// `path` in at most `maxChars` characters: whole when it fits, else its last parts
// behind "…/" ("…/kelvane3-sim"), the last part itself shortened in its middle when
// even that is too long.
QString Short_Device_Path(const QString& path, int maxChars);

// "Comm3 (/dev/ttyUSB0)", the path shortened to `maxChars`.
QString Port_Tried_Name(const PortTried& port, int maxChars);

// For the Retry box: "Tried: Comm1 (/dev/ttyS0), Comm3 (…/kelvane3-sim)." (the first
// few, then how many more), or where it looked when there was nothing to try; the
// ports whose named device is not there ("Not there: Comm2 (…/kelvane3-sim)."); and
// how to give a device.
QString Ports_Tried_Detail(const std::vector<PortTried>& tried, const std::vector<PortTried>& missing = {});

// For the status line: "No instrument on Comm1 (/dev/ttyS0) · not there: Comm2
// (…/kelvane3-sim)".
QString Ports_Tried_Note(const std::vector<PortTried>& tried, const std::vector<PortTried>& missing = {});

}  // namespace kv
