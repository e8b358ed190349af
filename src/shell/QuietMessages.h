#pragma once
// Keeps the terminal for messages a user can act on: warnings of the libraries that
// mean nothing to a user (no XDG_RUNTIME_DIR, no sound server to connect to, window
// system hints) are dropped. KV_VERBOSE=1 shows everything again.

#include <QString>

namespace kv {

// True for a library message a user is not shown.
bool Is_Library_Noise(const QString& category, const QString& message);

// Installs the filter for the whole program.
void Install_Quiet_Messages();

}  // namespace kv
