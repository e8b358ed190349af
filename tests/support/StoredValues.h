#pragma once
// The program's session and settings files read into a whole state, as start-up hands
// their values to the values' owners: what tests set up and compare.

#include <QByteArray>

#include "settings/IniSettings.h"
#include "settings/SessionFile.h"
#include "state/SessionState.h"

namespace kvtest {

inline void TakeSession(kv::SessionState& s, const kv::StoredSession& v)
{
    s.Ini_File = v.iniFile;
    s.Port_Setting = v.port;
    s.Sensor_Remote = v.sensorRemote;
    s.Gain = v.gain;
}

// The defaults that stand in for a missing session file (the settings file beside it).
inline void SetSessionDefaults(kv::SessionState& s)
{
    TakeSession(s, kv::Session_Defaults(s.App_Dir));
}

// False, and `s` as it was, when the bytes are not a session file.
inline bool ParseSession(const QByteArray& bytes, kv::SessionState& s)
{
    const auto v = kv::Parse_Session(bytes, s.App_Dir);
    if (v)
        TakeSession(s, *v);
    return v.has_value();
}

// "RA3.CFG" of s.App_Dir, or the defaults (false) when it cannot be read.
inline bool LoadConfig(kv::SessionState& s)
{
    bool ok = false;
    TakeSession(s, kv::Load_Config(s.App_Dir, &ok));
    return ok;
}

inline void ReadSettings(kv::SessionState& s)
{
    s = kv::Read_Settings(s);
}

}  // namespace kvtest
