#pragma once
// The questions the reader asks the terminal at start-up, and what the
// answers tell about it. Pure: the driver sends the queries and feeds the
// answers to the key decoder, which collects them; nothing here reads an
// environment variable (TERM is often wrong over ssh and in multiplexers).
//
// The queries are written on the alternate screen before the first frame
// clears it: two test glyphs, each followed by a cursor position report,
// tell whether the terminal decodes UTF-8 and how wide it draws the
// East Asian ambiguous-width characters (box drawing and shades among
// them); the secondary device attributes name GNU screen and tmux; the
// kitty keyboard flags show the kitty protocol; the primary device
// attributes come last, as the fence every terminal answers.

#include <string_view>

#include "console/terminal/key_decoder.hpp"
#include "console/terminal/terminal_profile.hpp"

namespace zelva::probe {

// The bytes to send, and how many cursor reports they ask for.
std::string_view queries();
inline constexpr int kCursorReports = 2;

enum class Verdict : std::uint8_t {
    Usable,         // as far as the answers tell
    NotUtf8,        // a two-byte character moved the cursor two columns
    AmbiguousWide,  // a box-drawing glyph took two columns
};

struct Findings {
    TerminalProfile profile;
    Verdict verdict = Verdict::Usable;
    bool complete = false;  // the fence has come: nothing more will
};

// What the replies so far tell; with none, today's defaults.
Findings read(const TerminalReplies& replies);

// The line for standard error when the terminal cannot show the issue;
// with the program's name before it, it fits one row of 80 columns.
std::string_view advice(Verdict verdict);

}  // namespace zelva::probe
