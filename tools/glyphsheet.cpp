// glyphsheet: the VGA font on one text screen, drawn by the same rasterizer
// as the browser's screen, written as a PNG for review.
//
//   glyphsheet OUTPUT.png [SCALE]
//
// The left half shows all 256 glyphs apart, by code; the right half shows
// the line graphics, shades and blocks side by side, where the 9th column
// has to join them, and a line of the kind of text.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_grid.hpp"
#include "console/vga/vga_raster.hpp"

namespace {

using zelva::ScreenGrid;

constexpr std::uint8_t kLabel = 0x08;  // dark grey on black
constexpr std::uint8_t kGlyph = 0x07;  // light grey on black
constexpr std::uint8_t kTitle = 0x0F;

void put(ScreenGrid& grid, int row, int column, std::string_view text, std::uint8_t attr) {
    for (char c : text) grid.at(row, column++) = {static_cast<std::uint8_t>(c), attr};
}

void putBytes(ScreenGrid& grid, int row, int column, std::initializer_list<int> glyphs, std::uint8_t attr) {
    for (int glyph : glyphs) grid.at(row, column++) = {static_cast<std::uint8_t>(glyph), attr};
}

ScreenGrid sheet() {
    ScreenGrid grid{};
    put(grid, 1, 2, "ZelvaBrim 03  VGA 8x16", kTitle);
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        grid.at(3, 5 + 2 * i) = {static_cast<std::uint8_t>(kHex[static_cast<std::size_t>(i)]), kLabel};
        put(grid, 4 + i, 2, std::string{kHex[static_cast<std::size_t>(i)], '_'}, kLabel);
        for (int j = 0; j < 16; ++j)
            grid.at(4 + i, 5 + 2 * j) = {static_cast<std::uint8_t>(16 * i + j), kGlyph};
    }
    // Line graphics joined: a double box, a single box, mixed joins.
    const int left = 42;
    putBytes(grid, 3, left,
             {0xC9, 0xCD, 0xCD, 0xCB, 0xCD, 0xCD, 0xBB, 32, 0xDA, 0xC4, 0xC4, 0xC2, 0xC4, 0xC4, 0xBF},
             kGlyph);
    putBytes(grid, 4, left, {0xBA, 32, 32, 0xBA, 32, 32, 0xBA, 32, 0xB3, 32, 32, 0xB3, 32, 32, 0xB3}, kGlyph);
    putBytes(grid, 5, left,
             {0xCC, 0xCD, 0xCD, 0xCE, 0xCD, 0xCD, 0xB9, 32, 0xC3, 0xC4, 0xC4, 0xC5, 0xC4, 0xC4, 0xB4},
             kGlyph);
    putBytes(grid, 6, left, {0xBA, 32, 32, 0xBA, 32, 32, 0xBA, 32, 0xB3, 32, 32, 0xB3, 32, 32, 0xB3}, kGlyph);
    putBytes(grid, 7, left,
             {0xC8, 0xCD, 0xCD, 0xCA, 0xCD, 0xCD, 0xBC, 32, 0xC0, 0xC4, 0xC4, 0xC1, 0xC4, 0xC4, 0xD9},
             kGlyph);
    putBytes(grid, 9, left, {0xD5, 0xCD, 0xD1, 0xCD, 0xB8, 32, 0xD6, 0xC4, 0xD2, 0xC4, 0xB7}, kGlyph);
    putBytes(grid, 10, left, {0xC6, 0xCD, 0xD8, 0xCD, 0xB5, 32, 0xC7, 0xC4, 0xD7, 0xC4, 0xB6}, kGlyph);
    putBytes(grid, 11, left, {0xD4, 0xCD, 0xCF, 0xCD, 0xBE, 32, 0xD3, 0xC4, 0xD0, 0xC4, 0xBD}, kGlyph);
    // Shades and blocks tiled three by three, in two colours.
    for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 4; ++s) {
            const int glyph = std::array{0xB0, 0xB1, 0xB2, 0xDB}[static_cast<std::size_t>(s)];
            for (int c = 0; c < 3; ++c)
                grid.at(13 + r, left + 4 * s + c) = {static_cast<std::uint8_t>(glyph), 0x1E};
        }
        putBytes(grid, 13 + r, left + 17, {0xDC, 0xDF, 0xDD, 0xDE, 0xDB}, 0x0C);
    }
    put(grid, 17, left, "Bienvenidos al numero 03,", kGlyph);
    put(grid, 18, left, "mayo de 1995. Pagina 7/54", kGlyph);
    putBytes(grid, 19, left,
             {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x88, 0x8A, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA8,
              0xAD, 0xAE, 0xAF},
             kGlyph);
    put(grid, 21, 2, "Cells 9x16; the 9th column repeats the 8th for C0-DF only.", kLabel);
    return grid;
}

void appendBig(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(std::string& png, std::string_view type, const std::string& data) {
    appendBig(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    png += body;
    appendBig(png, crc32(body));
}

// A PNG with the image data in stored (uncompressed) deflate blocks: no
// compression library needed, and the sheet is small.
std::string png(const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y * width * 3),
                   static_cast<std::size_t>(width * 3));
    }
    std::string zlib = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (char byte : raw) {
        a = (a + static_cast<std::uint8_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        zlib += static_cast<char>(at + length >= raw.size() ? 1 : 0);
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib.append(raw, at, length);
        if (raw.empty()) break;
    }
    appendBig(zlib, (b << 16) | a);

    std::string header;
    appendBig(header, static_cast<std::uint32_t>(width));
    appendBig(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string out = "\x89PNG\r\n\x1a\n";
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", zlib);
    appendChunk(out, "IEND", "");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: glyphsheet OUTPUT.png [SCALE]\n");
        return 2;
    }
    const int scale = argc == 3 ? std::stoi(argv[2]) : 2;
    if (scale < 1 || scale > 8) {
        std::fprintf(stderr, "glyphsheet: the scale is 1 to 8\n");
        return 2;
    }
    std::vector<std::uint8_t> frame(zelva::kFrameBytes);
    zelva::rasterize(sheet(), std::nullopt, {}, frame);

    const int width = zelva::kScreenWidth * scale, height = zelva::kScreenHeight * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y / scale) * zelva::kScreenWidth +
                                      static_cast<std::size_t>(x / scale)) *
                                     4;
            const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)) *
                                   3;
            for (int c = 0; c < 3; ++c)
                rgb[to + static_cast<std::size_t>(c)] = frame[from + static_cast<std::size_t>(c)];
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << png(rgb, width, height);
    if (!out) {
        std::fprintf(stderr, "glyphsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
