#pragma once
// Turns a browser's keyboard event into the key event the console takes,
// the same one a terminal's bytes for that key decode to (the kitty
// keyboard protocol's, where terminals differ). Pure: it sees the event's
// `key` and `code` strings and its modifier state, never the DOM.

#include <optional>
#include <string_view>

#include "console/key_event.hpp"

namespace zelva {

struct DomKeyEvent {
    std::string_view key;   // KeyboardEvent.key: "Enter", "a", "`", "Dead", ...
    std::string_view code;  // KeyboardEvent.code: the physical key on a US layout, "KeyA"
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;      // Command or Windows: the system's and the browser's, never the reader's
    bool altGraph = false;  // AltGr: it types a character, Ctrl and Alt are not held for it
};

// The modifier bits the page packs into one number for a key event.
inline constexpr int kDomShift = 1;
inline constexpr int kDomCtrl = 2;
inline constexpr int kDomAlt = 4;
inline constexpr int kDomMeta = 8;
inline constexpr int kDomAltGraph = 16;

DomKeyEvent domKeyEvent(std::string_view key, std::string_view code, int modifiers);

// Nothing for a press that is no key of its own: a lone modifier or lock
// key, a dead key (its character comes with the next key), a composition
// step, a key DOS lacks.
std::optional<KeyEvent> keyEventFor(const DomKeyEvent& event);

}  // namespace zelva
