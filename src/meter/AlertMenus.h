#pragma once
// The Alerts menus: "Body Motion" (items 1..3) and "Needle Lag" (items 1..6). Choosing an
// item unchecks all, stores the index, checks the item and sets the threshold. An index
// outside the menu is ignored.

#include <array>

#include "state/SessionState.h"

class QAction;

namespace kv {

// `items` is indexed by item number (entry 0 unused); returns false for an unknown index.
bool Select_Body_Motion(MeterValues& state, const std::array<QAction*, 4>& items, int index);
bool Select_Data_Lag(MeterValues& state, const std::array<QAction*, 7>& items, int index);

}  // namespace kv
