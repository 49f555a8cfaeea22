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
// attributes come last, as the fence every terminal answers. A terminal
// that answers neither device attributes query is not known to fill
// erased cells with the background colour: it gets blanks written as
// spaces, as GNU screen does.

#include <cstdint>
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

// Finds the end of the primary device attributes (CSI ? parameters c),
// the queries' fence, in bytes read raw: on the way out from a signal
// handler, which must not run the key decoder. A reply the decoder began
// may end in the first bytes, so a final 'c' after nothing but parameters
// counts too. No allocation, no system call: safe in a signal handler.
class FenceScanner {
public:
    // Whether the fence has ended, in these bytes or before.
    bool scan(std::string_view bytes);

private:
    enum class State : std::uint8_t { Other, Escape, Csi, Fence, Done };
    State state_ = State::Fence;  // a begun reply may end here
};

// The line for standard error when the terminal cannot show the issue;
// with the program's name before it, it fits one row of 80 columns.
std::string_view advice(Verdict verdict);

}  // namespace zelva::probe
