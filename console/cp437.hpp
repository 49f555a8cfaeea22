#pragma once
// Code page 437: the glyph each of the 256 screen bytes shows, as Unicode.

#include <array>
#include <cstdint>
#include <optional>

namespace zelva::cp437 {

// The display glyph of every byte: 0x01-0x1F and 0x7F as their symbols,
// 0x80-0xFF as Unicode's CP437 mapping. 0x00 shows blank (as U+0020); 0xFF is
// the no-break space, blank too.
extern const std::array<char32_t, 256> kGlyphs;

// The byte whose glyph is `codePoint`, if any. U+00A0 gives 0xFF; U+0020
// gives 0x20, never 0x00.
std::optional<std::uint8_t> fromUnicode(char32_t codePoint);

}  // namespace zelva::cp437
