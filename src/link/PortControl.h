#pragma once
// The serial port of the instrument: which ports 1..20 exist (the Port menu), opening
// and closing the chosen one with the instrument's line settings, and the short
// commands that need no answer (sensor choice, transparent mode).

#include <QString>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "link/PortRefusal.h"
#include "state/SessionState.h"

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
    // the way Exit does (both files saved).
    std::function<void()> quitProgram;
    // Called when a port cannot be opened while the program starts: the start-up marks
    // that the program is to end (it goes on searching, and clears the mark when done).
    std::function<void()> markQuit;
    // Called before every attempt to open the port (the stream reader forgets an
    // unfinished frame of the previous connection).
    std::function<void()> portOpening;

    // Told, in one line, why a port that is there would not open (for the status line).
    std::function<void(const QString&)> refusalNote;

    // The port and sensor the session file remembers, as start-up reads them.
    void Restore(int16_t port, bool sensorRemote);
    // A port given on the command line for this run only (-1 = none).
    void Set_Port_Once(int16_t port) { own_.Port_Once = port; }
    // That port stands in for the remembered one, which the session file keeps.
    void Use_Port_Once();
    // The port the serial control opens next (0 = none).
    void Use_Comm_Port(int16_t port);
    // Before a search no instrument is known: no model, the local sensor checked.
    void Forget_Instrument();

    void Init_Ports();
    // The device path of port `port` as the last Init_Ports found it (empty when none).
    QString Port_Device(int port) const;
    // The ports the last Init_Ports found named (ports.map) but whose device is not there.
    std::vector<std::pair<int, QString>> Missing_Ports() const;
    // The ports the last Init_Ports found there but could not open (permission, in use).
    const std::vector<PortRefusal>& refusals() const { return refusals_; }
    // Their reasons, for a message box's detail; empty when none.
    QString Refusal_Detail() const;
    // Opens Comm_Port unless it is 0 or already open; false when the open failed.
    bool Com_Open();
    void Com_Close();
    void mnuSourcePortComm_Click(int index);
    // Source > Port > Device…: the user chooses or types a device path; it gets a port
    // number that stays (the serial control remembers it), the Port menu is built anew
    // and that port is chosen, as its item would be. A path that is not there, not a
    // device, or a device this user may not open is explained and chosen not; true when
    // the port was chosen.
    bool mnuSourcePortDevice_Click();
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
    const SessionState& s_;
    LinkValues& own_;  // the part of the state this class writes
    CommControl& comm_;
    Dialogs& dialogs_;
    Menus m_;
    std::vector<PortRefusal> refusals_;
    std::array<QString, 21> devices_{};  // device path of each port the last Init_Ports saw
    std::array<bool, 21> missing_{};     // named, but its device was not there
    bool transparentSent_ = false;  // transparent mode was sent (nothing leaves it)
};

}  // namespace kv
