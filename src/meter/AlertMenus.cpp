/*
 * Applies a choice in the Alerts menus. The index's threshold is looked up first, and only when
 * there is one are the index stored, the check mark moved and the threshold set.
 */
#include "meter/AlertMenus.h"

#include <QAction>

#include "meter/MeterMath.h"
#include "state/SessionState.h"

namespace kv {

namespace {
// Unchecks every non-null item, then checks the one at index, which must lie within items.
template <size_t N>
void CheckOnly(const std::array<QAction*, N>& items, int index)
{
    for (QAction* a : items)
        if (a)
            a->setChecked(false);
    if (items[index])
        items[index]->setChecked(true);
}
}  // namespace

bool Select_Body_Motion(MeterValues& state, const std::array<QAction*, 4>& items, int index)
{
    const auto threshold = BodyMotionThresholdFor(index);
    if (!threshold)
        return false;
    state.BodyMotion_Index = static_cast<int16_t>(index);
    CheckOnly(items, index);
    state.BodyMotion_Threshold = *threshold;
    return true;
}

bool Select_Data_Lag(MeterValues& state, const std::array<QAction*, 7>& items, int index)
{
    const auto threshold = DataLagThresholdFor(index);
    if (!threshold)
        return false;
    state.DataLag_Index = static_cast<int16_t>(index);
    CheckOnly(items, index);
    state.DataLag_Threshold = *threshold;
    return true;
}

}  // namespace kv
