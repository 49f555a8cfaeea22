#include "console/cp437.hpp"

#include <array>

namespace zelva::cp437 {
namespace {

// 0x01-0x1F and 0x7F: the glyphs the text screen shows for control bytes.
// 0x80-0xFF: Unicode's mapping of code page 437. 0x00 and 0xFF are blanks.
constexpr std::array<char32_t, 256> kGlyphs = [] {
    // The four fills below cover 0-31, 32-126, 127 and 128-255, so no entry keeps its initial
    // zero.
    std::array<char32_t, 256> table{};
    constexpr char32_t kLow[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    };
    constexpr char32_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8
    };
    for (std::size_t b = 0; b < 32; ++b) table[b] = kLow[b];
    for (std::size_t b = 32; b < 127; ++b) table[b] = static_cast<char32_t>(b);
    table[127] = 0x2302;
    for (std::size_t b = 128; b < 256; ++b) table[b] = kHigh[b - 128];
    return table;
}();

// Holds up to three bytes with no terminator, so `size` must travel with them.
struct Utf8 {
    char bytes[3] = {};
    std::uint8_t size = 0;
};

// Picks the shortest form for the code point. U+00E9 becomes C3 A9, and U+263A becomes E2 98 BA:
// the top 4 bits, then 6 and 6.
constexpr Utf8 encode(char32_t cp) {
    Utf8 out;
    if (cp < 0x80) {
        out.bytes[0] = static_cast<char>(cp);
        out.size = 1;
    } else if (cp < 0x800) {
        out.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        out.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        out.size = 2;
    } else {  // every glyph lies in the Basic Multilingual Plane
        out.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        out.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        out.size = 3;
    }
    return out;
}

constexpr std::array<Utf8, 256> kUtf8 = [] {
    std::array<Utf8, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = encode(kGlyphs[b]);
    return table;
}();

}  // namespace

char32_t displayCodePoint(std::uint8_t byte) {
    return kGlyphs[byte];
}

// The view points into a static table, so it stays valid for the whole run, but it is not
// null-terminated.
std::string_view displayUtf8(std::uint8_t byte) {
    return {kUtf8[byte].bytes, kUtf8[byte].size};
}

// Looked up in the glyphs' own encodings, a key at a time: no table of its
// own. The blanks at 0x00 and 0xFF are U+0020 (ASCII) and U+00A0 here.
std::optional<std::uint8_t> byteFor(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<std::uint8_t>(codePoint);
    if (codePoint == 0x00A0) return 255;
    if (codePoint > 0xFFFF) return std::nullopt;  // encode() holds only the Basic Multilingual Plane
    const Utf8 wanted = encode(codePoint);
    const std::string_view text(wanted.bytes, wanted.size);
    for (unsigned byte = 1; byte < 255; ++byte) {
        if (displayUtf8(static_cast<std::uint8_t>(byte)) == text) return static_cast<std::uint8_t>(byte);
    }
    return std::nullopt;
}

}  // namespace zelva::cp437
