#include "console/terminal/terminal_probe.hpp"

namespace zelva::probe {
namespace {

// Home, U+00A2 (two bytes in UTF-8, two Latin-1 characters; narrow in
// every width table, unlike the accented letters, which East Asian widths
// make ambiguous), report; home, U+2500 (ambiguous width; its bytes hold no
// C1 control that starts a string on a terminal that reads them as
// Latin-1), report; kitty flags; secondary, then primary device attributes.
constexpr std::string_view kQueries =
    "\x1b[H\xc2\xa2\x1b[6n"
    "\x1b[H\xe2\x94\x80\x1b[6n"
    "\x1b[?u\x1b[>c\x1b[c";

// The column after one narrow glyph written in column 1.
constexpr int kOneColumn = 2;

constexpr int kGnuScreen = 83;
constexpr int kLinuxConsole = 6;  // its whole answer is CSI ? 6 c

}  // namespace

std::string_view queries() {
    return kQueries;
}

Findings read(const TerminalReplies& replies) {
    Findings found;
    found.complete = replies.primaryAttributes > 0;
    if (replies.cursorReports >= 1 && replies.reportedColumns[0] > kOneColumn) {
        found.verdict = Verdict::NotUtf8;
    } else if (replies.cursorReports >= 2 && replies.reportedColumns[1] > kOneColumn) {
        found.verdict = Verdict::AmbiguousWide;
    }
    // GNU screen leaves erased cells in the terminal's default colours
    // unless told otherwise (defbce), which it does not say; so do
    // terminals that say nothing of what they are (dvtm among them).
    const bool silent = replies.primaryAttributes == 0 && replies.secondaryAttributes == 0;
    if (silent || (replies.secondaryAttributes > 0 && replies.secondaryType == kGnuScreen)) {
        found.profile.erasesInBackground = false;
    }
    // The Linux console rounds 256-colour indices by its own rule; its own
    // 16 colours are the VGA palette.
    if (replies.primaryAttributes > 0 && replies.primaryClass == kLinuxConsole) {
        found.profile.colours = ColourForm::Basic16;
    }
    return found;
}

bool FenceScanner::scan(std::string_view bytes) {
    for (const char c : bytes) {
        if (state_ == State::Done) break;
        if (c == '\x1b') {
            state_ = State::Escape;
        } else if (state_ == State::Escape) {
            state_ = c == '[' ? State::Csi : State::Other;
        } else if (state_ == State::Csi) {
            state_ = c == '?' ? State::Fence : State::Other;
        } else if (state_ == State::Fence) {
            if (c == 'c') {
                state_ = State::Done;
            } else if (!((c >= '0' && c <= '9') || c == ';')) {
                state_ = State::Other;
            }
        }
    }
    return state_ == State::Done;
}

std::string_view advice(Verdict verdict) {
    switch (verdict) {
        case Verdict::NotUtf8:
            return "the terminal is not in UTF-8: set its encoding and the locale to UTF-8";
        case Verdict::AmbiguousWide:
            return "the terminal draws ambiguous-width characters wide: set them to narrow";
        case Verdict::Usable:
            break;
    }
    return {};
}

}  // namespace zelva::probe
