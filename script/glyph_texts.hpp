#pragma once
// One-byte texts for every byte, shared by all pictures: a picture prints
// cell by cell, and the same glyph always uses the same stored text.

#include <string_view>

namespace zelva {

namespace detail {
struct AllBytes {
    char bytes[256];
    constexpr AllBytes() : bytes{} {
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    }
};
inline constexpr AllBytes kAllBytes{};
}  // namespace detail

constexpr std::string_view glyphText(int byte) {
    return {detail::kAllBytes.bytes + byte, 1};
}

}  // namespace zelva
