#pragma once
// Finding the instrument: Check_Version silences it, asks for its version line, reads
// model, serial number and versions from it and starts the measurement stream; the
// Connect command searches every present port and falls back to demo mode.

#include <QString>
#include <array>
#include <functional>

#include "shell/SessionState.h"

class QAction;
class QMenu;

namespace kv {

class Clock;
class CommControl;
class Dialogs;
class PortControl;

class InstrumentDetector {
public:
    struct Menus {
        std::array<QAction*, 21> portItems{};  // mnuSourcePortComm 0..20
        QMenu* sensorMenu = nullptr;           // mnuSourceSensor
    };

    InstrumentDetector(SessionState& state, CommControl& comm, Clock& clock, Dialogs& dialogs,
                       PortControl& ports, Menus menus);

    // Status line of the splash window.
    std::function<void(const QString&)> splashInfo;
    // Show and close the splash window around the Connect search.
    std::function<void()> showSplash;
    std::function<void()> closeSplash;

    // Detection on Comm_Port. True when an instrument answered; the port is then open
    // and streaming. Failed_Reason: "OK", "Hardware not detected." or
    // "Transmit Error, check hardware connections".
    bool Check_Version(QString& Failed_Reason);
    // Collects and parses one version line from the port (up to 0.2 s).
    bool Com_Input_Vers();
    // Takes model, serial number and versions from collected version-line text; false
    // (nothing changed) when it is not a valid line. Model 3 shows the Sensor menu.
    static bool Apply_Version_Line(SessionState& s, const QByteArray& line, QMenu* sensorMenu);
    // Searches ports 1..20 until one answers (true), asking Retry or Cancel whenever none
    // does; Cancel chooses demo mode (port 0, false). With stopWhenQuitting, a port that
    // could not be opened ends the search (the program is quitting).
    bool Search_Ports(bool stopWhenQuitting);
    // Source > Connect: the search, with the splash window shown while it runs.
    void mnuSourceConnect_Click();

    // Time limits and waits of the handshake, in seconds.
    static constexpr double kQuietLimit = 2.0;
    static constexpr double kVersionWait = 0.5;
    static constexpr double kVersionLimit = 0.2;

    // The text of the Retry/Cancel box after a failed search.
    static QString No_Hardware_Text(const QString& Failed_Reason);

private:
    void Info(const QString& text)
    {
        if (splashInfo)
            splashInfo(text);
    }

    SessionState& s_;
    CommControl& comm_;
    Clock& clock_;
    Dialogs& dialogs_;
    PortControl& ports_;
    Menus m_;
};

}  // namespace kv
