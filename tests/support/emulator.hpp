#pragma once
// A real terminal emulator (libvterm) for the tests: bytes in, cells out,
// and the check that it shows a grid as the program means it: each glyph's
// character, the VGA colours as the nearest fixed palette entries, blink.

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen_grid.hpp"

namespace zelva {

// The palette index a VGA colour (0-15) must come out as: the nearest among
// those no theme changes.
int nearestIndex(int colour);

class Emulator {
public:
    Emulator(int rows, int columns);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes);

    VTermScreenCell cell(int row, int column) const;  // 0-based, as libvterm counts
    VTermPos cursor() const;

    // Every failure names the cell; stops at the first.
    ::testing::AssertionResult showsRow(int screenRow, const ScreenGrid& grid, int gridRow,
                                        int width = kColumns) const;
    ::testing::AssertionResult shows(const ScreenGrid& grid) const;

    // A row's characters, trailing blanks dropped.
    std::u32string text(int row) const;
    std::vector<std::u32string> lines() const;
    void resize(int rows, int columns);
    // What the emulator answered (device attributes and other reports).
    std::string takeReplies() { return std::exchange(replies_, {}); }

private:
    static void onOutput(const char* bytes, std::size_t size, void* self);

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    int nearest_[16];
    std::string replies_;
};

}  // namespace zelva
