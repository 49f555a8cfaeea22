#pragma once
// What real terminals answer to the program's start-up queries: a cursor
// report after each of two test glyphs, the kitty keyboard flags, the
// secondary and the primary device attributes, in that order, leaving out
// what each does not answer. Header only, for the tests and the benchmarks.

#include <string_view>

namespace zelva::answers {

inline constexpr std::string_view kXterm =
    "\x1b[1;2R\x1b[1;2R\x1b[>41;390;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c";
inline constexpr std::string_view kKitty = "\x1b[1;2R\x1b[1;2R\x1b[?0u\x1b[>1;4000;39c\x1b[?62;c";
inline constexpr std::string_view kTmux = "\x1b[1;2R\x1b[1;2R\x1b[>84;0;0c\x1b[?1;2c";
inline constexpr std::string_view kGnuScreen = "\x1b[1;2R\x1b[1;2R\x1b[>83;40900;0c\x1b[?1;2c";
inline constexpr std::string_view kLinuxConsole = "\x1b[1;2R\x1b[1;2R\x1b[?6c";
// dvtm: cursor reports counted from 0, and neither device attributes.
inline constexpr std::string_view kDvtm = "\x1b[0;1R\x1b[0;1R";
// Latin-1: the two bytes of U+00E9 are two characters.
inline constexpr std::string_view kLatin1 = "\x1b[1;3R\x1b[1;2R\x1b[>41;390;0c\x1b[?64;1;2c";
// A VTE terminal set to draw ambiguous-width characters wide.
inline constexpr std::string_view kAmbiguousWide = "\x1b[1;2R\x1b[1;3R\x1b[>1;7600;0c\x1b[?65;1;9c";

}  // namespace zelva::answers
