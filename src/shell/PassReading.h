#pragma once
// The reading the link or the player handed on becomes the one a pass of the main loop
// works on.

#include "state/SessionState.h"

namespace kv {

inline void Take_Pass_Reading(PassValues& own, const PassReading& p)
{
    own.Data_Ready = p.ready;
    own.Bm_Detected = p.bodyMotion;
    if (p.ready)
        own.Reading = p.reading;  // otherwise the last reading stays
}

}  // namespace kv
