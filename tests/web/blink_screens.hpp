#pragma once
// Two small screens for the blink tests, shared by the test page
// (blink_page.cpp, built for the browser) and the native reference frames.

#include "console/screen_grid.hpp"

namespace zelva::blink_test {

inline void put(ScreenGrid& grid, int row, int column, const char* text, std::uint8_t attr) {
    for (; *text; ++text, ++column) grid.at(row, column) = {static_cast<std::uint8_t>(*text), attr};
}

// Blinking glyphs beside steady ones, and a row of blinking blocks whose
// background stays when they vanish.
inline ScreenGrid blinking() {
    ScreenGrid grid;
    put(grid, 3, 5, "BLINK", 0x8E);
    put(grid, 4, 5, "steady", 0x0A);
    for (int column = 1; column <= kColumns; ++column) grid.at(10, column) = {0xDB, 0x9C};
    return grid;
}

// The same screen with no blink bit left.
inline ScreenGrid steady() {
    ScreenGrid grid = blinking();
    for (Cell& cell : grid.cells) cell.attr &= 0x7F;
    return grid;
}

// Where the run ends with the cursor shown, over a blinking glyph's row.
inline constexpr CursorPosition kCursor{3, 7};

}  // namespace zelva::blink_test
