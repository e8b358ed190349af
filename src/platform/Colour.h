#pragma once
// Colours as the program stores them: 0x00BBGGRR, red in the lowest byte, and the entries
// of the classic 16-colour palette the program uses.

#include <cstdint>

namespace kv {

using VbColor = uint32_t;

namespace Palette {
constexpr VbColor Black = 0x000000;
constexpr VbColor Grey = 0x808080;       // colour 8
constexpr VbColor LightGrey = 0xC0C0C0;  // colour 7
constexpr VbColor Magenta = 0xFF00FF;    // colour 13
constexpr VbColor Yellow = 0x00FFFF;     // colour 14
constexpr VbColor Red = 0x0000FF;        // RGB value 255
}  // namespace Palette

}  // namespace kv
