#pragma once
// What the screen encoder may assume of the terminal it draws on. The
// defaults are what nearly every terminal emulator does.

#include <cstdint>

namespace zelva {

// How the 16 text colours are asked for.
enum class ColourForm : std::uint8_t {
    Palette256,  // the fixed 256-colour entries nearest the VGA shades
    Basic16,     // the 16-colour codes (30-37, 90-97, 40-47): the terminal's own palette
    Direct,      // the VGA values themselves, in 24-bit colour
};

struct TerminalProfile {
    ColourForm colours = ColourForm::Palette256;
    bool erasesInBackground = true;  // erased cells take the current background colour
    bool operator==(const TerminalProfile&) const = default;
};

}  // namespace zelva
