// glyphsheet: the VGA font on one text screen, drawn by the same rasterizer
// as the browser's screen, written as a PNG for review.
//
//   glyphsheet OUTPUT.png [SCALE]
//
// The left half shows all 256 glyphs apart, by code; the right half shows
// the line graphics, shades and blocks side by side, where the 9th column
// has to join them, and a line of the kind of text.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/palette.hpp"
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

// Deflate with the fixed Huffman codes and one kind of match, a repeat of the
// byte before: a text screen is long runs of one colour, so that is enough
// for a small file without a compression library.
class Deflater {
public:
    std::string finish(std::string_view data) {
        bits(1, 1);  // the last block
        bits(1, 2);  // fixed codes
        for (std::size_t i = 0; i < data.size();) {
            const auto byte = static_cast<std::uint8_t>(data[i]);
            literal(byte);
            std::size_t run = 1;
            while (i + run < data.size() && data[i + run] == data[i] && run < 1 + 258 * 64) ++run;
            std::size_t rest = run - 1;
            while (rest >= 3) {
                const std::size_t length = std::min<std::size_t>(rest, 258);
                repeat(static_cast<int>(length));
                rest -= length;
            }
            for (; rest > 0; --rest) literal(byte);
            i += run;
        }
        code(0, 7);  // end of block
        if (count_ > 0) out_ += static_cast<char>(pending_);
        return out_;
    }

private:
    // Extra bits and the like go least significant bit first.
    void bits(unsigned value, int n) {
        for (int k = 0; k < n; ++k) push((value >> k) & 1u);
    }
    // Huffman codes go most significant bit first.
    void code(unsigned value, int n) {
        for (int k = n - 1; k >= 0; --k) push((value >> k) & 1u);
    }
    void push(unsigned bit) {
        pending_ = static_cast<std::uint8_t>(pending_ | (bit << count_));
        if (++count_ == 8) {
            out_ += static_cast<char>(pending_);
            pending_ = 0;
            count_ = 0;
        }
    }
    void literal(unsigned byte) {
        if (byte < 144) {
            code(0x30 + byte, 8);
        } else {
            code(0x190 + byte - 144, 9);
        }
    }
    void symbol(unsigned sym) {
        if (sym < 280) {
            code(sym - 256, 7);
        } else {
            code(0xC0 + sym - 280, 8);
        }
    }
    // A match of `length` (3-258) at distance 1.
    void repeat(int length) {
        static constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int index = 28;
        while (kBase[index] > length) --index;
        symbol(static_cast<unsigned>(257 + index));
        bits(static_cast<unsigned>(length - kBase[index]), kExtra[index]);
        code(0, 5);  // distance code 0: one byte back
    }

    std::string out_;
    std::uint8_t pending_ = 0;
    int count_ = 0;
};

// An indexed PNG in the 16 text colours.
std::string png(const std::vector<std::uint8_t>& indices, int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(indices.data()) + static_cast<std::size_t>(y * width),
                   static_cast<std::size_t>(width));
    }
    std::uint32_t a = 1, b = 0;
    for (char byte : raw) {
        a = (a + static_cast<std::uint8_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    std::string zlib = "\x78\x01" + Deflater().finish(raw);
    appendBig(zlib, (b << 16) | a);

    std::string header;
    appendBig(header, static_cast<std::uint32_t>(width));
    appendBig(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette indices
    std::string palette;
    for (std::uint32_t shade : zelva::kVgaPalette) {
        for (int shift = 16; shift >= 0; shift -= 8) palette += static_cast<char>((shade >> shift) & 0xFF);
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    appendChunk(out, "IHDR", header);
    appendChunk(out, "PLTE", palette);
    appendChunk(out, "IDAT", zlib);
    appendChunk(out, "IEND", "");
    return out;
}

// The palette index of a rasterized pixel.
std::uint8_t colourIndex(const std::uint8_t* rgba) {
    const std::uint32_t shade = (std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2];
    const auto* found = std::find(zelva::kVgaPalette.begin(), zelva::kVgaPalette.end(), shade);
    return static_cast<std::uint8_t>(found - zelva::kVgaPalette.begin());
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
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y / scale) * zelva::kScreenWidth +
                                      static_cast<std::size_t>(x / scale)) *
                                     4;
            indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] = colourIndex(frame.data() + from);
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << png(indices, width, height);
    if (!out) {
        std::fprintf(stderr, "glyphsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
