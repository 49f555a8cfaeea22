#pragma once
// The terminal's mode codes, spelled once: the encoder, the notice and the
// signal side all write these. The sequences that enter, leave and take back
// the screen's modes are built from them here, and nowhere else.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace zelva::modes {

// Synchronized output: the terminal shows a frame whole, once it has ended.
inline constexpr std::string_view kFrameBegin = "\x1b[?2026h";
inline constexpr std::string_view kFrameEnd = "\x1b[?2026l";
// The alternate screen; 1049 saves the cursor on entering and restores it
// on leaving, 1047 only switches.
inline constexpr std::string_view kAlternateScreenSavingCursor = "\x1b[?1049h";
inline constexpr std::string_view kNormalScreenRestoringCursor = "\x1b[?1049l";
inline constexpr std::string_view kAlternateScreen = "\x1b[?1047h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// Bracketed paste: pasted text arrives marked, and is dropped.
inline constexpr std::string_view kPasteMarksOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteMarksOff = "\x1b[?2004l";
// The kitty keyboard protocol's "disambiguate escape codes": pushed once the
// terminal has said it has the protocol, popped before leaving; taking the
// terminal back sets it on the entry pushed (or, after a reset, the one
// there is) rather than pushing another the single pop would leave behind.
inline constexpr std::string_view kPushKeyboard = "\x1b[>1u";
inline constexpr std::string_view kPopKeyboard = "\x1b[<u";
inline constexpr std::string_view kSetKeyboard = "\x1b[=1;1u";
// The default colours and no blink.
inline constexpr std::string_view kResetPen = "\x1b[0m";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kHome = "\x1b[H";
// A frame cut short may end inside a glyph's UTF-8 bytes, and some
// terminals keep them across the codes that follow, turning the first
// glyph written after them into a replacement character: a space ends them
// where the cursor is, on a screen about to be left or repainted whole.
inline constexpr std::string_view kCutShort = " ";

// The parts, one after the other, as one constant.
template <const std::string_view&... Parts>
class Joined {
    static constexpr std::size_t kSize = (Parts.size() + ...);
    static constexpr std::array<char, kSize> kBytes = [] {
        std::array<char, kSize> bytes{};
        std::size_t at = 0;
        ((std::copy(Parts.begin(), Parts.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)),
          at += Parts.size()),
         ...);
        return bytes;
    }();

public:
    static constexpr std::string_view kView{kBytes.data(), kSize};
};

// Entered in this order and left in the reverse one. The cursor keeps the
// shape the user had (none is ever set).
inline constexpr std::string_view kEnterScreen =
    Joined<kAlternateScreenSavingCursor, kHideCursor, kPasteMarksOn>::kView;
inline constexpr std::string_view kLeaveScreen =
    Joined<kPasteMarksOff, kResetPen, kShowCursor, kNormalScreenRestoringCursor>::kView;
// Taking back a terminal that was never left (a SIGSTOP, a continue without
// a stop, Ctrl-L): the shell may have set its own modes meanwhile (readline
// turns bracketed paste off after a command line), or the terminal been
// reset. The alternate screen without the cursor save of 1049, which would
// overwrite the one made on entering: the hand-back must restore that one.
// It begins with kCutShort: the terminal may hold the start of a glyph of a
// frame cut by a stop.
inline constexpr std::string_view kRetakeScreen =
    Joined<kCutShort, kAlternateScreen, kHideCursor, kPasteMarksOn>::kView;
// A frame cut short before the screen is left: its glyph ended, its
// synchronized output ended.
inline constexpr std::string_view kEndCutFrame = Joined<kCutShort, kFrameEnd>::kView;
// The screen cleared in the default colours (so a larger window shows
// nothing but the grid); the notice's frame begins with it, the cursor home.
inline constexpr std::string_view kClearInDefaults = Joined<kResetPen, kClearScreen>::kView;
inline constexpr std::string_view kBlankFrame = Joined<kFrameBegin, kClearInDefaults, kHome>::kView;

}  // namespace zelva::modes
