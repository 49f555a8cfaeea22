#pragma once
// The 80x25 cell grid of the text screen: what the console owns and what a
// platform shows. Plain data, no rules.

#include <array>
#include <cstdint>

namespace zelva {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kWindowRows = 24;  // rows 1-24 scroll; row 25 never does

// The colour attribute byte, taken apart: bits 0-3 the foreground (one of
// the 16 text colours), 4-6 the background (one of the first 8), 7 blink.
constexpr int foreground(std::uint8_t attr) {
    return attr & 0x0F;
}
constexpr int background(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

struct Cell {
    std::uint8_t glyph = 32;
    std::uint8_t attr = 7;
    constexpr int foreground() const { return zelva::foreground(attr); }
    constexpr int background() const { return zelva::background(attr); }
    constexpr bool blinks() const { return zelva::blinks(attr); }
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
