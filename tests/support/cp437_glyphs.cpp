/*
 * Fills the 256-entry glyph table from an included list of initialisers.
 */
#include "tests/support/cp437_glyphs.hpp"

namespace zelva {

const Cp437Glyph kCp437Glyphs[256] = {
#include "tests/support/cp437_data.inc"
};

}  // namespace zelva
