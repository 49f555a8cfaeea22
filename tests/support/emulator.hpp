#pragma once
// A real terminal emulator (libvterm) for the tests: bytes in, cells out,
// and the check that it shows a grid as the program means it: each glyph's
// character, the VGA colours in the form the encoder was asked for (by
// default the nearest fixed palette entries), blink.

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/palette.hpp"
#include "console/screen_grid.hpp"
#include "console/terminal/terminal_profile.hpp"

namespace zelva {

// The palette index a VGA colour (0-15) must come out as: the nearest among
// those no theme changes.
int nearestIndex(int colour);

// Whether a cell's colour is text colour `colour` asked for in `form`:
// a fixed palette entry, one of the terminal's 16 (libvterm numbers them in
// the codes' order, red before blue), or the VGA value itself.
bool isColour(const VTermColor& got, ColourForm form, int colour);
// For messages: the palette index, or the RGB value as 0xRRGGBB.
int colourNumber(const VTermColor& got);

class Emulator {
public:
    Emulator(int rows, int columns);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes);
    // A hard reset (RIS), as a terminal makes it: every mode off, on the
    // normal screen.
    void reset();

    VTermScreenCell cell(int row, int column) const;  // 0-based, as libvterm counts
    VTermPos cursor() const;

    // Every failure names the cell; stops at the first.
    ::testing::AssertionResult showsRow(int screenRow, const ScreenGrid& grid, int gridRow,
                                        int width = kColumns, ColourForm form = ColourForm::Palette256) const;
    ::testing::AssertionResult shows(const ScreenGrid& grid, ColourForm form = ColourForm::Palette256) const;

    // A row's characters, trailing blanks dropped.
    std::u32string text(int row) const;
    std::vector<std::u32string> lines() const;
    void resize(int rows, int columns);
    // What the emulator answered (device attributes and other reports).
    std::string takeReplies() { return std::exchange(replies_, {}); }
    // The bytes the terminal sends for `text` pasted: marked as a paste
    // where the program has asked for that (bracketed paste), else as typed.
    std::string paste(std::string_view text);

    // The modes the program has set, as far as libvterm shows them.
    bool alternateScreen() const { return alternateScreen_; }
    bool cursorVisible() const { return cursorVisible_; }

private:
    static void onOutput(const char* bytes, std::size_t size, void* self);
    static int onSetProperty(VTermProp property, VTermValue* value, void* self);

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::string replies_;
    std::string pending_;  // the start of a character split off by the last feed
    bool alternateScreen_ = false;
    bool cursorVisible_ = true;
};

}  // namespace zelva
