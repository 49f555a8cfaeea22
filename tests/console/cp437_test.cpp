// The code page table against data generated from Python's cp437 codec.

#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/cp437_glyphs.hpp"
#include "tests/support/utf8.hpp"

namespace {

// Checks the display direction: the code point and the UTF-8 form of a byte must agree on the same
// glyph.
TEST(Cp437, EveryByteShowsItsGlyphAsUtf8) {
    for (const zelva::Cp437Glyph& e : zelva::kCp437Glyphs) {
        auto byte = static_cast<std::uint8_t>(e.byte);
        SCOPED_TRACE(e.byte);
        EXPECT_EQ(zelva::cp437::displayCodePoint(byte), e.shown);
        // One character, in its shortest form.
        EXPECT_EQ(zelva::decodeUtf8(zelva::cp437::displayUtf8(byte)), std::u32string(1, e.shown));
    }
}

// Checks the reverse direction against the character a byte means, a separate field from the glyph
// it shows.
TEST(Cp437, EachCharacterMapsBackToItsByte) {
    for (const zelva::Cp437Glyph& e : zelva::kCp437Glyphs) {
        SCOPED_TRACE(e.byte);
        auto back = zelva::cp437::byteFor(e.meaning);
        if (e.byte == 0) {
            EXPECT_FALSE(back.has_value());  // U+0000 is a control, not a glyph
        } else {
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, e.byte);
        }
    }
}

// The samples cover control characters, letters and symbols the page lacks (U+00C0, the euro sign
// U+20AC), a lone surrogate (U+D800), and 0x110000, one past the last Unicode code point. A lookup
// must refuse them all rather than return some nearby byte.
TEST(Cp437, CharactersOutsideThePageMapToNothing) {
    for (char32_t cp : {0x0000u, 0x0009u, 0x000Au, 0x001Bu, 0x007Fu, 0x0080u, 0x009Fu, 0x00C0u, 0x20ACu,
                        0x2603u, 0xD800u, 0xFFFDu, 0x1F600u, 0x110000u}) {
        EXPECT_FALSE(zelva::cp437::byteFor(cp).has_value()) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

}  // namespace
