// Keys to the texts a poll returns, as a PC keyboard gives them.

#include <cctype>

#include "console/key_table.hpp"

namespace zelva {

namespace {

KeyMapping text(std::uint8_t code) {
    return {KeyMapping::Text, KeyText::ordinary(code)};
}
KeyMapping extended(int code) {
    return {KeyMapping::Text, KeyText::extended(static_cast<std::uint8_t>(code))};
}
KeyMapping dropped() {
    return {KeyMapping::Drop, {}};
}

// PC keyboard scan codes of the letter keys, for Alt with a letter.
constexpr std::uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

KeyMapping mapCharacter(std::uint8_t modifiers, std::uint8_t ch) {
    if (modifiers & kAlt) {
        if (std::isalpha(ch)) return extended(kLetterScanCodes[std::tolower(ch) - 'a']);
        if (ch >= '1' && ch <= '9') return extended(120 + (ch - '1'));
        if (ch == '0') return extended(129);
        if (ch == '-') return extended(130);
        if (ch == '=') return extended(131);
        return dropped();  // Alt with other signs only exists on the extended keyboard
    }
    if (modifiers & kCtrl) {
        if (std::isalpha(ch)) return text(static_cast<std::uint8_t>(std::tolower(ch) - 'a' + 1));
        // Ctrl-2 is the one other Ctrl combination with a text; terminals
        // send it as NUL for Ctrl-Space and Ctrl-@ too.
        if (ch == '2' || ch == '@' || ch == ' ') return extended(3);
        return dropped();
    }
    return text(ch);
}

// Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del.
constexpr int kNavigationCodes[10] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
// Ctrl with the same keys; 0 where only the extended keyboard has a code.
constexpr int kCtrlNavigationCodes[10] = {119, 0, 132, 115, 116, 117, 0, 118, 0, 0};

// F1-F12 alone and with Shift, Ctrl or Alt (Alt wins over Ctrl, Ctrl
// over Shift, as on the PC). F11 and F12 came with the extended keyboard,
// hence their codes after all the others.
struct FunctionKeyCodes {
    Key key;
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionKeyCodes kFunctionKeys[12] = {
    {Key::F1, 59, 84, 94, 104},   {Key::F2, 60, 85, 95, 105},     {Key::F3, 61, 86, 96, 106},
    {Key::F4, 62, 87, 97, 107},   {Key::F5, 63, 88, 98, 108},     {Key::F6, 64, 89, 99, 109},
    {Key::F7, 65, 90, 100, 110},  {Key::F8, 66, 91, 101, 111},    {Key::F9, 67, 92, 102, 112},
    {Key::F10, 68, 93, 103, 113}, {Key::F11, 133, 135, 137, 139}, {Key::F12, 134, 136, 138, 140},
};

KeyMapping mapFunctionKey(Key key, std::uint8_t modifiers) {
    for (const FunctionKeyCodes& codes : kFunctionKeys) {
        if (codes.key != key) continue;
        if (modifiers & kAlt) return extended(codes.alt);
        if (modifiers & kCtrl) return extended(codes.ctrl);
        if (modifiers & kShift) return extended(codes.shift);
        return extended(codes.plain);
    }
    return dropped();
}

}  // namespace

KeyMapping mapKey(const KeyEvent& event) {
    const std::uint8_t mods = event.modifiers;
    switch (event.key) {
        case Key::Character:
            return mapCharacter(mods, event.ch);
        case Key::Enter:
            if (mods & (kAlt | kCtrl)) return dropped();
            return text(keycode::kEnter);
        case Key::Escape:
            if (mods & (kAlt | kCtrl)) return dropped();
            return text(keycode::kEscape);
        case Key::Backspace:
            if (mods & (kAlt | kCtrl)) return dropped();
            return text(keycode::kBackspace);
        case Key::Tab:
            if (mods & (kAlt | kCtrl)) return dropped();
            return (mods & kShift) ? extended(15) : text(keycode::kTab);
        case Key::CtrlBreak:
            return {KeyMapping::Skip, {}};
        case Key::PrintScreen:
            return (mods & kCtrl) ? extended(114) : dropped();
        default:
            break;
    }
    if (event.key >= Key::F1 && event.key <= Key::F12) return mapFunctionKey(event.key, mods);
    const int index = static_cast<int>(event.key) - static_cast<int>(Key::Home);
    if (mods & kAlt) return dropped();
    if (mods & kCtrl) {
        const int code = kCtrlNavigationCodes[index];
        return code ? extended(code) : dropped();
    }
    return extended(kNavigationCodes[index]);  // Shift alone does not change these keys
}

}  // namespace zelva
