#pragma once
// A key as the platform reports it: which key and which modifiers, before
// the console turns it into the text a poll returns. Terminal bytes never
// appear here; the terminal layer decodes them into these.

#include <cstdint>
#include <string_view>

namespace zelva {

enum class Key : std::uint8_t {
    Character,  // a key that types `ch` (a code page 437 byte, 32-255), or a letter/digit/sign with Ctrl/Alt
    Enter,
    Escape,
    Backspace,
    Tab,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PageUp,
    Left,
    Right,
    End,
    Down,
    PageDown,
    Insert,
    Delete,
    CtrlBreak,
    PrintScreen,
};

enum Modifier : std::uint8_t {
    kNoModifier = 0,
    kShift = 1,
    kAlt = 2,
    kCtrl = 4,
};

struct KeyEvent {
    Key key = Key::Character;
    std::uint8_t modifiers = kNoModifier;
    // For Key::Character: the byte typed. With Ctrl or Alt it is the key's
    // unshifted character ('a'-'z' lower case, '0'-'9', '-', '=', ...); a
    // non-ASCII one keeps its code page 437 byte, and the console drops it.
    std::uint8_t ch = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Alt and Ctrl report the key, not the character Shift made of it: letters
// go to lower case and shifted signs back to their US-layout key. The
// terminal's decoder and the browser's key mapping both give `ch` this way.
constexpr std::uint8_t unshift(std::uint8_t ch) {
    if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint8_t>(ch - 'A' + 'a');
    constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
    constexpr std::string_view kPlain = "`1234567890-=[]\\;',./";
    const auto at = kShifted.find(static_cast<char>(ch));
    return at == std::string_view::npos ? ch : static_cast<std::uint8_t>(kPlain[at]);
}

constexpr KeyEvent typed(std::uint8_t ch) {
    return {Key::Character, kNoModifier, ch};
}
constexpr KeyEvent withModifiers(std::uint8_t modifiers, std::uint8_t ch) {
    return {Key::Character, modifiers, ch};
}
constexpr KeyEvent pressed(Key key, std::uint8_t modifiers = kNoModifier) {
    return {key, modifiers, 0};
}

}  // namespace zelva
