/*
 * Sets MeterValues fields at points the main window chooses: dial constants, the saved alert
 * choices and gain, fixed alert values, a reset counter, the needle colour and a base moved to a
 * reading. Each function writes only the fields it names.
 */
#include "meter/MeterStart.h"

namespace kv {

void Set_Meter_Start_Values(MeterValues& own)
{
    own.TwoPi_Per_Count = 6.28318f / 65536.0f;
    own.Pi_Per_HalfCount = 3.14159f / 32768.0f;
    own.Base_Reading = 32768.0f;
    own.GainNeedle_LastWidth = 1;
    own.BaseNeedle_LastWidth = 1;
    for (int i = 1; i <= 6; ++i)
        own.Grid_Levels[i] = static_cast<float>(i * 65536.0 / 7.0);
}

void Take_Stored_Alerts(MeterValues& own, const MeterValues& stored)
{
    own.DataLag_Index = stored.DataLag_Index;
    own.BodyMotion_Index = stored.BodyMotion_Index;
    own.BM_Timeout_Index = stored.BM_Timeout_Index;
}

void Take_Stored_Gain(MeterValues& own, float gain)
{
    own.Gain = gain;
}

void Set_Alert_Start_Values(MeterValues& own)
{
    own.DataLag_Threshold = 1;
    own.Bm_Hold_Time = 0.5f;
}

void Start_Counting(MeterValues& own)
{
    own.Bm_Enabled = true;
    own.Bd_Count = 0;
    own.Bd_Last_Reading = 0;
    own.Bd_Counting = false;
}

void Show_Display_Needle_Colour(MeterValues& own, const Appearance& look)
{
    own.Needle_Color = look.GainNeedle_Color;
}

void Set_Base_To_Reading(MeterValues& own, int32_t reading)
{
    own.Base_Reading = BaseReadingOf(reading);
}

}  // namespace kv
