#pragma once
// What each code page 437 byte shows, from data generated apart from the
// program (make_cp437_data.py), so the tests hold its table to it.

namespace zelva {

struct Cp437Glyph {
    int byte;
    char32_t shown;    // the character a terminal shows for it
    char32_t meaning;  // the character it stands for in text
};

extern const Cp437Glyph kCp437Glyphs[256];

}  // namespace zelva
