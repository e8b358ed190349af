/*
 * Reports whether a default audio input exists, unless KV_NO_AUDIO turns audio off.
 */
#include "platform/SoundDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "platform/SoundControl.h"

namespace kv {

bool Sound_Input_Available()
{
    if (SoundControl::audioDisabledByEnvironment())
        return false;
    return !QMediaDevices::defaultAudioInput().isNull();
}

}  // namespace kv
