// The VGA rasterizer against pixels worked out by hand: the palette, the
// 9th column, the blink, the cursor and the high backgrounds.

#include "console/vga/vga_raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"

namespace {

using zelva::BlinkPhase;
using zelva::CursorPosition;
using zelva::ScreenGrid;

// Each test fills a ScreenGrid with character and attribute bytes, has draw() or rasterizeCell
// turn it into a Frame of RGBA bytes, then reads the result back as single pixels or as a whole
// cell in text form. The expected text is built from lit() and dark(), whose rows have the same
// width and line ending as Frame::cell's, so the two compare as plain strings. Solid, half and
// blank glyphs make the expected pixels independent of the font's letter shapes.
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kBlank = 0x20;

struct Frame {
    // Starts as all zeros, alpha included, so a pixel the rasterizer never wrote fails the opacity
    // check in at() even where black is the expected colour.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(zelva::kFrameBytes);

    // 0xRRGGBB of the pixel at x, y inside the cell at row, column (all 1-based
    // for cells, 0-based for pixels).
    std::uint32_t at(int row, int column, int x, int y) const {
        const std::size_t i = ((static_cast<std::size_t>((row - 1) * 16 + y) * 720) +
                               static_cast<std::size_t>((column - 1) * 9 + x)) *
                              4;
        EXPECT_EQ(bytes[i + 3], 0xFF) << "every pixel is opaque";
        return (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    }
    // Every pixel of the cell, row by row, as '#' for `lit` and '.' for anything else.
    std::string cell(int row, int column, std::uint32_t lit) const {
        std::string out;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 9; ++x) out += at(row, column, x, y) == lit ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};

Frame draw(const ScreenGrid& grid, std::optional<CursorPosition> cursor = std::nullopt,
           BlinkPhase phase = {}) {
    Frame frame;
    zelva::rasterize(grid, cursor, phase, frame.bytes);
    return frame;
}

// `n` pixel rows of a cell, all lit or all dark.
std::string lit(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "#########\n";
    return out;
}
std::string dark(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += ".........\n";
    return out;
}

TEST(VgaRaster, TheSixteenColoursAreTheVgaShades) {
    const std::uint32_t shades[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ScreenGrid grid{};
    for (int c = 0; c < 16; ++c) grid.at(1, c + 1) = {kFullBlock, static_cast<std::uint8_t>(c)};
    // The background sits in attribute bits 4 to 6, so it stops at 7 (0x70); bit 7 is the blink
    // bit.
    for (int c = 0; c < 8; ++c) grid.at(2, c + 1) = {kBlank, static_cast<std::uint8_t>(c << 4)};
    const Frame frame = draw(grid);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(frame.at(1, c + 1, 4, 7), shades[c]) << "foreground " << c;
    for (int c = 0; c < 8; ++c) EXPECT_EQ(frame.at(2, c + 1, 4, 7), shades[c]) << "background " << c;
}

TEST(VgaRaster, LineGraphicsFillTheNinthColumnAndNothingElseDoes) {
    ScreenGrid grid{};
    grid.at(5, 10) = {kFullBlock, 0x1E};
    grid.at(5, 11) = {kUpperHalf, 0x1E};
    const Frame frame = draw(grid);
    EXPECT_EQ(frame.cell(5, 10, 0xFFFF55), lit(16));
    EXPECT_EQ(frame.cell(5, 11, 0xFFFF55), lit(8) + dark(8));
    // A '.' only means "not this colour", so the lower half is checked again for the blue
    // background.
    EXPECT_EQ(frame.cell(5, 11, 0x0000AA), dark(8) + lit(8));

    // Every glyph: the 9th column repeats the 8th from 0xC0 to 0xDF, and is
    // the background everywhere else.
    for (int glyph = 0; glyph < 256; ++glyph) {
        ScreenGrid one{};
        // White on black: where the glyph does not extend, the 9th column must be 0x000000.
        one.at(1, 1) = {static_cast<std::uint8_t>(glyph), 0x0F};
        Frame f;
        // Only this cell is drawn, so only its pixels may be read from the frame.
        zelva::rasterizeCell(one, 1, 1, std::nullopt, {}, f.bytes);
        const bool extends = glyph >= 0xC0 && glyph <= 0xDF;
        for (int y = 0; y < 16; ++y) {
            const std::uint32_t ninth = f.at(1, 1, 8, y);
            const std::uint32_t eighth = f.at(1, 1, 7, y);
            EXPECT_EQ(ninth, extends ? eighth : 0x000000u) << "glyph " << glyph << " line " << y;
        }
    }
}

TEST(VgaRaster, BlinkingGlyphsShowOnlyTheirBackgroundInTheOffPhase) {
    ScreenGrid grid{};
    grid.at(3, 3) = {kFullBlock, 0x80 | 0x1E};  // foreground 30: yellow, blinking, on blue
    grid.at(3, 4) = {kFullBlock, 0x1E};
    EXPECT_TRUE(zelva::anyBlinking(grid));
    const Frame on = draw(grid, std::nullopt, {.glyphsShown = true, .cursorShown = true});
    const Frame off = draw(grid, std::nullopt, {.glyphsShown = false, .cursorShown = true});
    EXPECT_EQ(on.cell(3, 3, 0xFFFF55), lit(16));
    // Even a full block vanishes: all 16 lines turn to the background blue.
    EXPECT_EQ(off.cell(3, 3, 0x0000AA), lit(16));
    EXPECT_EQ(off.cell(3, 4, 0xFFFF55), lit(16)) << "a glyph without the blink bit stays";

    grid.at(3, 3).attr = 0x1E;
    EXPECT_FALSE(zelva::anyBlinking(grid));
}

TEST(VgaRaster, TheCursorIsAnUnderlineOnScanLines13And14InTheForeground) {
    ScreenGrid grid{};
    // A blank has no foreground pixels of its own, so any 0xAAAAAA found comes from the cursor.
    grid.at(22, 1) = {kBlank, 0x07};
    const std::string underline = dark(13) + lit(2) + dark(1);
    EXPECT_EQ(draw(grid, CursorPosition{22, 1}).cell(22, 1, 0xAAAAAA), underline);
    EXPECT_EQ(
        draw(grid, CursorPosition{22, 1}, {.glyphsShown = true, .cursorShown = false}).cell(22, 1, 0xAAAAAA),
        dark(16))
        << "the cursor's off phase";
    EXPECT_EQ(draw(grid, std::nullopt).cell(22, 1, 0xAAAAAA), dark(16)) << "no cursor shown";
    EXPECT_EQ(draw(grid, CursorPosition{22, 2}).cell(22, 1, 0xAAAAAA), dark(16)) << "the cursor elsewhere";
}

TEST(VgaRaster, HighBackgroundsShowAsTheLowOnes) {
    zelva::HeadlessPlatform platform;
    zelva::TextConsole console(platform);
    console.setColour(15, 12);  // light red asked for: red shown
    console.printRun(" ");
    // 9 is 8 + 1, so without its high bit it shows as blue, 0x0000AA; likewise 12 becomes 4, red.
    console.setColour(15, 9);
    console.printRun(" ");
    const Frame frame = draw(console.grid());
    EXPECT_EQ(frame.at(1, 1, 4, 8), 0xAA0000u);
    EXPECT_EQ(frame.at(1, 2, 4, 8), 0x0000AAu);
}

}  // namespace
