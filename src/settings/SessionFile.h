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

namespace kv {

struct SessionState;
class Dialogs;

// File name of the session file inside App_Dir.
QString Session_File_Path(const QString& appDir);

// The defaults that stand in for a missing or unreadable session file.
void Set_Session_Defaults(SessionState& s);

// Reads Ini_File, Port_Setting, Sensor_Remote and Gain from the bytes of a session file.
// Missing values or values of the wrong kind change nothing and return false. A gain
// outside 1..23 is clamped into it; a port outside 0..20 becomes 0 (demo mode). A
// relative settings path is taken from App_Dir.
bool Parse_Session(const QByteArray& bytes, SessionState& s);

// The 14 lines of the session file for the current state.
QByteArray Format_Session(const SessionState& s);

// Reads "RA3.CFG" from App_Dir; on any error sets the defaults and returns false.
bool Load_Config(SessionState& s);

// Writes "RA3.CFG" into App_Dir; on failure tells the user and returns false.
bool Save_Config(const SessionState& s, Dialogs& dialogs);

}  // namespace kv
