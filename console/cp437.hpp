#pragma once
// Code page 437 for display: which Unicode character shows each glyph byte,
// and back. Standard library only, so build tools can use it too.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelva::cp437 {

// The character shown for `byte`. The control range shows its picture
// glyphs (1 is U+263A, 127 is U+2302); 0, 32 and 255 all show U+0020.
char32_t displayCodePoint(std::uint8_t byte);

// The same character as UTF-8 (one to three bytes, never a control byte).
std::string_view displayUtf8(std::uint8_t byte);

// The byte whose glyph is `codePoint`, or nothing when no byte shows it.
// U+0020 gives 32 and U+00A0 gives 255; control characters give nothing.
std::optional<std::uint8_t> byteFor(char32_t codePoint);

}  // namespace zelva::cp437
