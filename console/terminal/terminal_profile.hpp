#pragma once
// What the terminal can show, as far as the encoder needs to know: which
// colour codes it understands and whether an erase paints the cells it
// clears in the current background colour.

#include <cstdint>

namespace zelva {

enum class ColourForm : std::uint8_t { Palette256, Basic16, Direct };

struct TerminalProfile {
    ColourForm colours = ColourForm::Palette256;
    bool erasesInBackground = true;  // erased cells take the current background colour
    bool operator==(const TerminalProfile&) const = default;
};

}  // namespace zelva
