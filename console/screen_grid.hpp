#pragma once
// The 80x25 cell grid of the text screen: what the console owns and what a
// platform shows. Plain data, no rules.

#include <array>
#include <cstdint>

namespace zelva {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kWindowRows = 24;  // rows 1-24 scroll; row 25 never does

struct Cell {
    std::uint8_t glyph = 32;
    std::uint8_t attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Rows and columns count from 1, as everywhere in the program.
struct ScreenGrid {
    std::array<Cell, kColumns * kRows> cells{};

    Cell& at(int row, int column) {
        return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
    }
    const Cell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
    }
    friend bool operator==(const ScreenGrid&, const ScreenGrid&) = default;
};

// Where the platform's cursor stands (column 1-80; the console folds its
// pending wrap before handing a position out).
struct CursorPosition {
    int row = 1;
    int column = 1;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

}  // namespace zelva
