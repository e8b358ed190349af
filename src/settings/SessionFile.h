#pragma once
// The session file "RA3.CFG" in the program's folder: where the settings file is, the
// remembered serial port, the sensor choice and the gain knob position, as 14 lines of
// the quoted-field form:
//
//   "/opt/kelvane/ra3.ini"      Ini_File
//   3                           Port_Setting
//   #FALSE#                     Sensor_Remote
//   10                          Gain
//   ""  (ten times)             reserved
//
// each line ended by CRLF.

#include <QByteArray>
#include <QString>
#include <optional>

#include "state/SessionState.h"

namespace kv {

class Dialogs;

// What the session file holds. Start-up hands each value to its owner: the port and the
// sensor to the link, the gain to the knob, the settings file's path to the settings.
struct StoredSession {
    QString iniFile;
    int16_t port = 0;
    bool sensorRemote = false;
    float gain = Defaults::Gain;
};

// File name of the session file inside App_Dir.
QString Session_File_Path(const QString& appDir);

// The defaults that stand in for a missing or unreadable session file.
StoredSession Session_Defaults(const QString& appDir);

// Reads Ini_File, Port_Setting, Sensor_Remote and Gain from the bytes of a session file;
// nothing when a value is missing or of the wrong kind. A gain outside 1..23 is clamped
// into it; a port outside 0..20 becomes 0 (demo mode). A relative settings path is taken
// from the program's folder `appDir`.
std::optional<StoredSession> Parse_Session(const QByteArray& bytes, const QString& appDir);

// The 14 lines of the session file for the current state, or for stored values.
QByteArray Format_Session(const SessionState& s);
QByteArray Format_Session(const StoredSession& v);

// Reads "RA3.CFG" from `appDir`; on any error the defaults, with `ok` false.
StoredSession Load_Config(const QString& appDir, bool* ok = nullptr);

// The settings file named by the session file becomes the one in use.
void Use_Settings_File(SettingsFiles& own, const QString& iniFile);

// Writes "RA3.CFG" into App_Dir; on failure tells the user and returns false.
bool Save_Config(const SessionState& s, Dialogs& dialogs);

}  // namespace kv
