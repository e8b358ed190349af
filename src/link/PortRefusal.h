#pragma once
// What the user is told about a port that would not open: the port and its device, the
// system's own reason, and what to do about it (on Linux a permission refusal names the
// dialout group and the command that adds the user to it).

#include <QString>

#include "platform/CommControl.h"

namespace kv {

// A port that exists but refused to open, found while probing or opening.
struct PortRefusal {
    int port = 0;
    OpenFailure failure;
};

// The detail shown below a message box's text (a few lines).
QString Port_Refusal_Detail(int port, const OpenFailure& failure);
// One line for the status line.
QString Port_Refusal_Note(int port, const OpenFailure& failure);

}  // namespace kv
