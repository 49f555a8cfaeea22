// The code page table against data generated from Python's cp437 codec.

#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
    int byte;
    char32_t shown;
    char32_t meaning;
};

constexpr Expected kExpected[256] = {
#include "cp437_data.inc"
};

// An independent UTF-8 decoder, so the check does not lean on the encoder.
char32_t decodeUtf8(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 1 && b(0) < 0x80) return b(0);
    if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0)
        return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    return 0xFFFFFFFF;  // not the shortest form of one character
}

TEST(Cp437, EveryByteShowsItsGlyphAsUtf8) {
    for (const Expected& e : kExpected) {
        auto byte = static_cast<std::uint8_t>(e.byte);
        SCOPED_TRACE(e.byte);
        EXPECT_EQ(zelva::cp437::displayCodePoint(byte), e.shown);
        EXPECT_EQ(decodeUtf8(zelva::cp437::displayUtf8(byte)), e.shown);
    }
}

TEST(Cp437, EachCharacterMapsBackToItsByte) {
    for (const Expected& e : kExpected) {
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

TEST(Cp437, CharactersOutsideThePageMapToNothing) {
    for (char32_t cp : {0x0000u, 0x0009u, 0x000Au, 0x001Bu, 0x007Fu, 0x0080u, 0x009Fu, 0x00C0u, 0x20ACu,
                        0x2603u, 0xD800u, 0xFFFDu, 0x1F600u, 0x110000u}) {
        EXPECT_FALSE(zelva::cp437::byteFor(cp).has_value()) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

}  // namespace
