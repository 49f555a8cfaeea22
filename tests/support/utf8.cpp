/*
 * Decodes UTF-8 strictly, one character at a time. The whole-text function repeats the
 * single-character one on what remains and gives up at the first failure, so no partial text comes
 * back.
 */
#include "tests/support/utf8.hpp"

namespace zelva {

std::optional<Utf8Char> decodeUtf8Char(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return Utf8Char{lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;  // below it the form is overlong
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return std::nullopt;  // a continuation byte, or no lead byte at all
    }
    if (bytes.size() < length) return std::nullopt;
    // Each continuation byte adds six bits: E2 95 94 goes from 2 to 0x95 to 0x2554.
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // The range can be judged only on the finished value: C0 AF gives 0x2F, below 0x80, so it is
    // overlong.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return Utf8Char{codePoint, length};
}

std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
    std::u32string text;
    while (!bytes.empty()) {
        const std::optional<Utf8Char> next = decodeUtf8Char(bytes);
        if (!next) return std::nullopt;
        text += next->codePoint;
        // A decoded length is at least 1, so the loop ends; empty input yields empty text, not a
        // failure.
        bytes.remove_prefix(next->length);
    }
    return text;
}

}  // namespace zelva
