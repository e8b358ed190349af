#pragma once
// Finding the instrument: Check_Version runs the handshake on Comm_Port; the search
// tries every present port in turn and, when none answers, asks Retry or Cancel (Cancel
// chooses demo mode), naming below the box's text the devices it tried. Start-up and Source > Connect run the same search. Everything runs
// on the clock: a call starts the work and returns, and the `done` it was given runs
// when the work ends.

#include <QString>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "link/Handshake.h"
#include "state/SessionState.h"

class QAction;
class QMenu;

namespace kv {

class Clock;
class CommControl;
class Dialogs;
class PortControl;

class InstrumentDetector {
public:
    using Menus = Handshake::Menus;

    InstrumentDetector(SessionState& state, CommControl& comm, Clock& clock, Dialogs& dialogs,
                       PortControl& ports, Menus menus);

    // Status line of the splash window.
    std::function<void(const QString&)> splashInfo;
    // Show and close the splash window around the Connect search.
    std::function<void()> showSplash;
    std::function<void()> closeSplash;
    // A search found no instrument: one line for the status line naming the devices
    // tried (and why a device that is there would not open).
    std::function<void(const QString&)> searchNote;
    // The search started or ended (the commands that would start another are disabled
    // meanwhile).
    std::function<void(bool busy)> busyChanged;

    // Detection on Comm_Port (see Handshake). `done` runs when it ends: found is true
    // when an instrument answered (the port is then open and streaming).
    void Check_Version(Handshake::Done done);
    // Searches ports 1..20 until one answers, asking Retry or Cancel whenever none does;
    // Cancel chooses demo mode (port 0). `done(found)` runs when it ends. With
    // stopWhenQuitting, a port that could not be opened ends the search (the program is
    // quitting).
    void Search_Ports(bool stopWhenQuitting, std::function<void(bool found)> done);
    // Source > Connect: the search, with the splash window shown while it runs. Ignored
    // while a search or a handshake runs already.
    void mnuSourceConnect_Click(std::function<void(bool found)> done = {});
    // The device of the instrument the last check or search identified, when its port
    // went away before the handshake ended (empty otherwise): the loss is to be handled
    // like any other.
    QString Lost_Device() const { return handshake_.lostAtEnd() ? handshake_.device() : QString(); }
    // A handshake or a search runs.
    bool busy() const { return searching_ || handshake_.running(); }
    // Gives up whatever runs (the program is ending): the port is closed, no `done` runs.
    void cancel();

    // The text of the Retry/Cancel box after a failed search.
    static QString No_Hardware_Text(const QString& Failed_Reason);

private:
    void Info(const QString& text)
    {
        if (splashInfo)
            splashInfo(text);
    }
    void Try_Next_Port();
    void Search_Ended(bool found);
    // The search is over: `chosen` when it found a port or demo mode was chosen (that is
    // the port to remember), else the port it started from is remembered again.
    void Forget_Search_Start(bool chosen);
    void Set_Busy(bool busy);

    const SessionState& s_;
    LinkValues& own_;  // the part of the state this class writes
    Clock& clock_;
    Dialogs& dialogs_;
    PortControl& ports_;
    Handshake handshake_;
    ClockTimer next_;
    bool searching_ = false;
    bool stopWhenQuitting_ = false;
    bool splashOwned_ = false;
    int port_ = 0;
    QString reason_;
    std::vector<std::pair<int, QString>> tried_;  // this round's ports and their devices
    std::function<void(bool)> searchDone_;
};

}  // namespace kv
