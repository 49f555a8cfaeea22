#pragma once

#include <string>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"

namespace zelva::testing {

// The glyphs of one screen row, as text.
inline std::string rowText(const ScreenGrid& grid, int row) {
    std::string out;
    for (int column = 1; column <= kColumns; ++column) out.push_back(static_cast<char>(grid.at(row, column).glyph));
    return out;
}

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace zelva::testing
