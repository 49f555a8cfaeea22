#include "console/web/dom_keys.hpp"

#include <array>

#include "console/cp437.hpp"

namespace zelva {
namespace {

struct NamedKey {
    std::string_view name;
    Key key;
};

// Named `key` values with a PC key. Ctrl with Pause is "Cancel" in browsers.
constexpr std::array<NamedKey, 28> kNamedKeys = {{
    {"Enter", Key::Enter},
    {"Escape", Key::Escape},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"Home", Key::Home},
    {"ArrowUp", Key::Up},
    {"PageUp", Key::PageUp},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"End", Key::End},
    {"ArrowDown", Key::Down},
    {"PageDown", Key::PageDown},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Cancel", Key::CtrlBreak},
    {"PrintScreen", Key::PrintScreen},
}};

// The character a key gives on a US layout, for Ctrl and Alt where the
// layout's own character is not ASCII (a Cyrillic letter, a Mac's Option
// characters): the terminal reports the key there, not the character.
struct CodeCharacter {
    std::string_view code;
    char ch;
};
constexpr std::array<CodeCharacter, 12> kSignCodes = {{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Backslash", '\\'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
    {"Space", ' '},
}};

std::optional<std::uint8_t> usCharacter(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<std::uint8_t>(code[3] - 'A' + 'a');
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return static_cast<std::uint8_t>(code[5]);
    }
    for (const CodeCharacter& sign : kSignCodes) {
        if (sign.code == code) return static_cast<std::uint8_t>(sign.ch);
    }
    return std::nullopt;
}

// The one code point `text` holds, or nothing when it holds more or fewer
// (named keys such as "Dead" or "Unidentified" are words).
std::optional<char32_t> singleCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 1;
    char32_t cp = lead;
    if (lead >= 0xF0) {
        length = 4;
        cp = lead & 0x07u;
    } else if (lead >= 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0x80) {
        return std::nullopt;
    }
    if (text.size() != length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if ((byte & 0xC0u) != 0x80u) return std::nullopt;
        cp = (cp << 6) | (byte & 0x3Fu);
    }
    return cp;
}

}  // namespace

DomKeyEvent domKeyEvent(std::string_view key, std::string_view code, int modifiers) {
    return {key,
            code,
            (modifiers & kDomShift) != 0,
            (modifiers & kDomCtrl) != 0,
            (modifiers & kDomAlt) != 0,
            (modifiers & kDomMeta) != 0,
            (modifiers & kDomAltGraph) != 0};
}

std::optional<KeyEvent> keyEventFor(const DomKeyEvent& event) {
    if (event.meta) return std::nullopt;
    const bool ctrl = event.ctrl && !event.altGraph;
    const bool alt = event.alt && !event.altGraph;
    std::uint8_t modifiers = kNoModifier;
    if (event.shift) modifiers |= kShift;
    if (ctrl) modifiers |= kCtrl;
    if (alt) modifiers |= kAlt;

    if (event.key == "Pause") {  // Break only with Ctrl, and Ctrl-Break has no modifiers of its own
        return ctrl ? std::optional<KeyEvent>(pressed(Key::CtrlBreak)) : std::nullopt;
    }
    for (const NamedKey& named : kNamedKeys) {
        if (named.name != event.key) continue;
        if (named.key == Key::CtrlBreak) return pressed(Key::CtrlBreak);
        return pressed(named.key, modifiers);
    }

    const std::optional<char32_t> cp = singleCodePoint(event.key);
    if (!cp) return std::nullopt;  // Dead, Shift, CapsLock, Unidentified, Process, ...
    if (ctrl || alt) {
        std::optional<std::uint8_t> ch;
        if (*cp >= 0x20 && *cp < 0x7F) {
            ch = unshift(static_cast<std::uint8_t>(*cp));
        } else {
            ch = usCharacter(event.code);
        }
        if (!ch) return std::nullopt;
        return withModifiers(static_cast<std::uint8_t>(modifiers & ~kShift), *ch);
    }
    const std::optional<std::uint8_t> byte = cp437::byteFor(*cp);
    if (!byte || *byte < 0x20 || *byte == 0x7F) return std::nullopt;  // no key of the code page types it
    return typed(*byte);                                              // Shift is already in the character
}

}  // namespace zelva
