#pragma once
// Whether recordings can take sound from a device: false with KV_NO_AUDIO=1 (or
// --no-audio) or when the machine offers no sound input. A recording still works then,
// with silence of the right length as its sound.

namespace kv {

bool Sound_Input_Available();

}  // namespace kv
