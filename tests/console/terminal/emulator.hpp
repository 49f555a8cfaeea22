#pragma once
// A real terminal emulator (libvterm) for the tests: bytes in, cells out,
// and the check that it shows a grid as the program means it: each glyph's
// character, the VGA colours in the form the encoder was asked for (by
// default the nearest fixed palette entries), blink.

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen_grid.hpp"
#include "console/terminal/terminal_profile.hpp"

namespace zelva {

struct Expected {
    int byte;
    char32_t shown;
    char32_t meaning;
};
inline constexpr Expected kGlyphs[256] = {
#include "cp437_data.inc"
};

inline constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The xterm palette's fixed part: the 6x6x6 cube and the grey ramp.
inline std::uint32_t xtermColour(int index) {
    if (index >= 232) {
        std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    int n = index - 16;
    return kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 | kLevels[n % 6];
}

// The palette index a VGA colour must come out as: the nearest among those
// no theme changes.
inline int nearestIndex(int colour) {
    auto channel = [](std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); };
    int best = -1;
    long bestDistance = 0;
    for (int index = 16; index < 256; ++index) {
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            long d = channel(kVga[colour], shift) - channel(xtermColour(index), shift);
            distance += d * d;
        }
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

// Whether a cell's colour is text colour `colour` asked for in `form`:
// a fixed palette entry, one of the terminal's 16 (libvterm numbers them in
// the codes' order, red before blue), or the VGA value itself.
inline bool isColour(const VTermColor& got, ColourForm form, int colour) {
    constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    static const auto kNearest = [] {
        std::array<int, 16> nearest{};
        for (int c = 0; c < 16; ++c) nearest[static_cast<std::size_t>(c)] = nearestIndex(c);
        return nearest;
    }();
    switch (form) {
        case ColourForm::Palette256:
            return VTERM_COLOR_IS_INDEXED(&got) &&
                   got.indexed.idx == kNearest[static_cast<std::size_t>(colour)];
        case ColourForm::Basic16:
            return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == kAnsiOrder[colour & 7] + (colour & 8);
        case ColourForm::Direct:
            return VTERM_COLOR_IS_RGB(&got) &&
                   (std::uint32_t{got.rgb.red} << 16 | std::uint32_t{got.rgb.green} << 8 | got.rgb.blue) ==
                       kVga[colour];
    }
    return false;
}

inline int colourNumber(const VTermColor& got) {  // for messages: index, or RGB as 0xRRGGBB
    if (VTERM_COLOR_IS_INDEXED(&got)) return got.indexed.idx;
    if (VTERM_COLOR_IS_RGB(&got)) return got.rgb.red << 16 | got.rgb.green << 8 | got.rgb.blue;
    return -1;
}

class Emulator {
public:
    Emulator(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        vterm_output_set_callback(vt_, &Emulator::onOutput, this);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {  // 0-based, as libvterm counts
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    // Every failure names the cell; stops at the first.
    ::testing::AssertionResult showsRow(int screenRow, const ScreenGrid& grid, int gridRow,
                                        int width = kColumns,
                                        ColourForm form = ColourForm::Palette256) const {
        for (int column = 1; column <= width; ++column) {
            const Cell& want = grid.at(gridRow, column);
            VTermScreenCell got = cell(screenRow, column - 1);
            char32_t glyph = kGlyphs[want.glyph].shown;
            const int fg = want.attr & 0x0F;
            const int bg = (want.attr >> 4) & 0x07;
            bool blink = (want.attr & 0x80) != 0;
            // An erased cell holds no character; it shows blank like a space.
            const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
            bool same = shown == glyph && got.chars[1] == 0 && got.width == 1 && isColour(got.fg, form, fg) &&
                        isColour(got.bg, form, bg) && got.attrs.blink == blink && !got.attrs.bold &&
                        !got.attrs.underline && !got.attrs.reverse && !got.attrs.italic;
            if (!same) {
                return ::testing::AssertionFailure()
                       << "row " << gridRow << " column " << column << ": want glyph " << std::hex
                       << static_cast<std::uint32_t>(glyph) << std::dec << " colours " << fg << " on " << bg
                       << " blink " << blink << ", got glyph " << std::hex << got.chars[0] << " fg "
                       << colourNumber(got.fg) << " bg " << colourNumber(got.bg) << std::dec << " blink "
                       << got.attrs.blink;
            }
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult shows(const ScreenGrid& grid, ColourForm form = ColourForm::Palette256) const {
        for (int row = 1; row <= kRows; ++row) {
            if (auto result = showsRow(row - 1, grid, row, kColumns, form); !result) return result;
        }
        return ::testing::AssertionSuccess();
    }

    std::u32string text(int row) const {
        std::u32string line;
        for (int column = 0; column < columns_; ++column) {
            char32_t c = cell(row, column).chars[0];
            line += c == 0 ? U' ' : c;
        }
        while (!line.empty() && line.back() == U' ') line.pop_back();
        return line;
    }
    std::vector<std::u32string> lines() const {
        std::vector<std::u32string> all;
        for (int row = 0; row < rows_; ++row) all.push_back(text(row));
        return all;
    }
    int rows() const { return rows_; }
    void resize(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        vterm_set_size(vt_, rows, columns);
    }
    // What the emulator answered (device attributes and other reports).
    std::string takeReplies() { return std::exchange(replies_, {}); }

private:
    static void onOutput(const char* bytes, std::size_t size, void* self) {
        static_cast<Emulator*>(self)->replies_.append(bytes, size);
    }

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::string replies_;
};

}  // namespace zelva
