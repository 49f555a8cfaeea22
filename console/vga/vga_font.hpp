#pragma once
// The 8x16 glyphs of the VGA text screen, one per code page 437 byte. Drawn
// in console/vga/vga8x16.font and compiled into constant data by contentc.

#include <array>
#include <cstdint>

namespace zelva {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One byte per scan line, top first; bit 7 is the leftmost pixel.
using VgaGlyph = std::array<std::uint8_t, kGlyphHeight>;

extern const std::array<VgaGlyph, 256> kVgaFont;

}  // namespace zelva
