#pragma once
// The text screen as a VGA draws it in mode 3: 80x25 cells of 9x16 pixels,
// 720x400 RGBA pixels. Pure: it turns a grid and a cursor into pixels and
// knows nothing of canvases or pages.

#include <cstdint>
#include <optional>
#include <span>

#include "console/screen_grid.hpp"

namespace zelva {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = kColumns * kCellWidth;  // 720
inline constexpr int kScreenHeight = kRows * kCellHeight;   // 400
// Bytes of one frame: R, G, B, A per pixel, rows top first, as a canvas's
// ImageData holds them.
inline constexpr std::size_t kFrameBytes = std::size_t{kScreenWidth} * kScreenHeight * 4;

// Where the two blinks stand. The VGA toggles blinking glyphs every 16
// frames of its 70 Hz refresh and the cursor every 8.
struct BlinkPhase {
    bool glyphsShown = true;  // off: glyphs with the blink bit show their background only
    bool cursorShown = true;  // off: the cursor's underline is not drawn
    friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};

inline constexpr int kGlyphBlinkMs = 16 * 1000 / 70;  // about 229 ms a phase
inline constexpr int kCursorBlinkMs = 8 * 1000 / 70;  // about 114 ms a phase
// The BIOS default text cursor: scan lines 13 and 14 of the cell's 0-15.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

// Paints one cell into `frame` (kFrameBytes). `cursor`, when set, is where
// the visible cursor stands.
void rasterizeCell(const ScreenGrid& grid, int row, int column, std::optional<CursorPosition> cursor,
                   BlinkPhase phase, std::span<std::uint8_t> frame);

// Paints the whole screen.
void rasterize(const ScreenGrid& grid, std::optional<CursorPosition> cursor, BlinkPhase phase,
               std::span<std::uint8_t> frame);

// Whether any cell of `grid` has the blink bit: only then does the glyph
// blink need a timer.
bool anyBlinking(const ScreenGrid& grid);

}  // namespace zelva
