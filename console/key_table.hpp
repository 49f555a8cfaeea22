#pragma once
// The PC key table: which text a poll returns for each key, and the key
// codes the rest of the program names.

#include <cstdint>

#include "console/key_event.hpp"
#include "console/key_text.hpp"

namespace zelva {

// Codes of the keys that type a control character.
namespace keycode {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kBackQuote = 96;
}  // namespace keycode

// The reader's three keys as the poll returns them.
inline constexpr KeyText kEnterKey = KeyText::ordinary(keycode::kEnter);
inline constexpr KeyText kEscapeKey = KeyText::ordinary(keycode::kEscape);
inline constexpr KeyText kBackQuoteKey = KeyText::ordinary(keycode::kBackQuote);

// The text a key gives when polled, or how the poll treats it.
struct KeyMapping {
    enum Kind : std::uint8_t {
        Text,  // the poll returns `text`
        Skip,  // taken out; the same poll goes on (Ctrl-Break)
        Drop,  // taken out; the poll returns nothing (a key with no PC code)
    } kind = Drop;
    KeyText text{};
};

KeyMapping mapKey(const KeyEvent& event);

}  // namespace zelva
