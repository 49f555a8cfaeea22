#pragma once
// The 16 text colours as a VGA shows them. The one home of the palette: the
// terminal encoder sends these shades (or their nearest 256-colour indices)
// and the VGA rasterizer paints them.

#include <array>
#include <cstdint>

namespace zelva {

// 0xRRGGBB, in text-colour order (blue before red; 6 is brown, not dark yellow).
inline constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace zelva
