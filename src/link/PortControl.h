#pragma once
// The serial port of the instrument: which ports 1..20 exist (the Port menu), opening
// and closing the chosen one with the instrument's line settings, and the short
// commands that need no answer (sensor choice, transparent mode).

#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "link/PortRefusal.h"
#include "shell/SessionState.h"

class QAction;

namespace kv {

class CommControl;
class Dialogs;

class PortControl {
public:
    struct Menus {
        std::array<QAction*, 21> portItems{};  // mnuSourcePortComm 0..20
        QAction* sensorLocal = nullptr;
        QAction* sensorRemote = nullptr;
        QAction* transparentMode = nullptr;
    };

    PortControl(SessionState& state, CommControl& comm, Dialogs& dialogs, Menus menus);

    // Called when a port cannot be opened while the main loop runs: the program quits
    // the way Exit does (both files saved). Without it, only Quit_Flag is set.
    std::function<void()> quitProgram;
    // Called before every attempt to open the port (the stream reader forgets an
    // unfinished frame of the previous connection).
    std::function<void()> portOpening;

    // Told, in one line, why a port that is there would not open (for the status line).
    std::function<void(const QString&)> refusalNote;

    void Init_Ports();
    // The ports the last Init_Ports found there but could not open (permission, in use).
    const std::vector<PortRefusal>& refusals() const { return refusals_; }
    // Their reasons, for a message box's detail; empty when none.
    QString Refusal_Detail() const;
    // Opens Comm_Port unless it is 0 or already open; false when the open failed.
    bool Com_Open();
    void Com_Close();
    void mnuSourcePortComm_Click(int index);
    void mnuSourceSensorLocal_Click();
    void mnuSourceSensorRemote_Click();
    void mnuTransparentMode_Click();

    // "Comm1:" .. "Comm20:" with the access key on the last digit ("Comm&1:", "Comm1&0:"):
    // ports 1..10 have keys of their own; from 11 on a key is shared, and pressing it
    // again moves on to the next item that has it.
    static QString Port_Item_Caption(int port);
    // The exact text of the open-failure message.
    static QString Open_Error_Text(int port);

private:
    SessionState& s_;
    CommControl& comm_;
    Dialogs& dialogs_;
    Menus m_;
    std::vector<PortRefusal> refusals_;
    bool transparentSent_ = false;  // transparent mode was sent (nothing leaves it)
};

}  // namespace kv
