#pragma once
// Who may use a device file: its owner, group and mode, and who runs the program with
// which groups. Read from the system where a device refuses to open, so the user can be
// told the real cause (the text itself is made from these values alone).

#include <QString>
#include <QStringList>

namespace kv {

struct DeviceAccess {
    bool known = false;         // the device could be looked at
    QString owner;              // user name of its owner (the number when it has none)
    QString group;              // name of its group (the number when it has none)
    unsigned mode = 0;          // permission bits, 0 .. 0777
    QString user;               // the user the program runs as
    QStringList userGroups;     // the groups the program runs with
    QStringList accountGroups;  // the groups the user's account has now (a new login's)
};

// The device at `path` (links followed) and the user running this program; `known` is
// false when the device cannot be looked at.
DeviceAccess Read_Device_Access(const QString& path);

}  // namespace kv
