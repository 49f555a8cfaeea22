#include "console/vga/vga_raster.hpp"

#include <algorithm>

#include "console/palette.hpp"
#include "console/vga/vga_font.hpp"

namespace zelva {
namespace {

struct Rgba {
    std::uint8_t r, g, b;
};

constexpr Rgba rgba(int colour) {
    // The entry is read as 0xRRGGBB: 0xAA5500 would give r 0xAA, g 0x55 and b 0x00.
    const std::uint32_t shade = kVgaPalette[static_cast<std::size_t>(colour)];
    return {static_cast<std::uint8_t>(shade >> 16), static_cast<std::uint8_t>(shade >> 8),
            static_cast<std::uint8_t>(shade)};
}

// The VGA's line-graphics range: its 9th column repeats the 8th so lines
// and blocks join across cells; every other glyph has a blank 9th column.
constexpr bool extendsNinthColumn(std::uint8_t glyph) {
    return glyph >= 0xC0 && glyph <= 0xDF;
}

}  // namespace

void rasterizeCell(const ScreenGrid& grid, int row, int column, std::optional<CursorPosition> cursor,
                   BlinkPhase phase, std::span<std::uint8_t> frame) {
    const Cell cell = grid.at(row, column);
    const Rgba fore = rgba(cell.foreground());
    const Rgba back = rgba(cell.background());
    const bool blinking = cell.blinks();
    const VgaGlyph& glyph = kVgaFont[cell.glyph];
    const bool glyphShown = !blinking || phase.glyphsShown;
    const bool cursorHere = cursor && phase.cursorShown && cursor->row == row && cursor->column == column;

    const std::size_t left = static_cast<std::size_t>((column - 1) * kCellWidth);
    const std::size_t top = static_cast<std::size_t>((row - 1) * kCellHeight);
    for (int y = 0; y < kCellHeight; ++y) {
        const unsigned bits = glyphShown ? glyph[static_cast<std::size_t>(y)] : 0u;
        // The cursor's underline is the full cell wide, in the cell's foreground.
        const bool underline = cursorHere && y >= kCursorFirstLine && y <= kCursorLastLine;
        std::uint8_t* pixel = frame.data() + ((top + static_cast<std::size_t>(y)) * kScreenWidth + left) * 4;
        for (int x = 0; x < kCellWidth; ++x, pixel += 4) {
            const bool lit =
                underline || (x < kGlyphWidth ? ((bits >> (7 - x)) & 1u) != 0
                                              : extendsNinthColumn(cell.glyph) && (bits & 1u) != 0);
            const Rgba& colour = lit ? fore : back;
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
            pixel[3] = 0xFF;
        }
    }
}

void rasterize(const ScreenGrid& grid, std::optional<CursorPosition> cursor, BlinkPhase phase,
               std::span<std::uint8_t> frame) {
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column)
            rasterizeCell(grid, row, column, cursor, phase, frame);
    }
}

bool anyBlinking(const ScreenGrid& grid) {
    return std::any_of(grid.cells.begin(), grid.cells.end(), [](const Cell& cell) { return cell.blinks(); });
}

}  // namespace zelva
