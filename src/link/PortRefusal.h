#pragma once
// What the user is told about a port that would not open: the port and its device, the
// system's own reason, and what to do about it. A permission refusal names the real
// cause from the device's owner, group and mode and the user's groups, and the command
// that fixes it for that device (joining its group, whichever group that is; making a
// device of one's own readable), or says that no command of the user's will.

#include <QString>

#include "platform/CommControl.h"

namespace kv {

// A port that exists but refused to open, found while probing or opening.
struct PortRefusal {
    int port = 0;
    OpenFailure failure;
};

// Why this user may not open the device at `path`, and the fix.
struct PermissionAdvice {
    QString cause;    // one or two sentences: who the device belongs to, and why not the user
    QString lead;     // the words before the command ("Add yourself to the group with")
    QString command;  // the shell command that fixes it; empty when there is none to give
    QString after;    // what to do after it ("then log out and in again."), or without one
    QString brief;    // a few words for the status line ("not in the group dialout")
};

// Pure: made from what the device and the user are, nothing else.
PermissionAdvice Permission_Advice(const QString& path, const DeviceAccess& access);

// The detail shown below a message box's text (a few lines).
QString Port_Refusal_Detail(int port, const OpenFailure& failure);
// One line for the status line.
QString Port_Refusal_Note(int port, const OpenFailure& failure);

}  // namespace kv
