/*
 * Pins down how key events become the key texts the reader compares against. One table pairs
 * events with the mapping expected of them, built through small helpers that fix the mapping kind,
 * and a single loop runs mapKey() over it. A second test checks equality of the texts themselves,
 * which the table's comparisons rely on.
 */
#include <gtest/gtest.h>

#include "console/key_table.hpp"

namespace zelva {
namespace {

// One expected mapping. The name only labels a failure message, and the text is empty for kinds
// other than Text.
struct KeyCase {
    const char* name;
    KeyEvent key;
    KeyMapping::Kind kind;
    KeyText text;
};

KeyCase ordinary(const char* name, KeyEvent key, std::uint8_t code) {
    return {name, key, KeyMapping::Text, KeyText::ordinary(code)};
}
// The code here is the extended one, a separate set from ordinary codes: Ctrl-C is ordinary 3,
// while Ctrl-2 is extended 3.
KeyCase extended(const char* name, KeyEvent key, std::uint8_t code) {
    return {name, key, KeyMapping::Text, KeyText::extended(code)};
}
// A dropped key must also leave an empty text, so a leftover code in the result fails the case.
KeyCase dropped(const char* name, KeyEvent key) {
    return {name, key, KeyMapping::Drop, {}};
}

// The codes run in blocks, so the samples mostly sit at block ends. F1 to F10 are 59 to 68, and
// the shifted, Ctrl and Alt blocks start at 84, 94 and 104, which makes Ctrl-F10 94 + 9 = 103 and
// Alt-F5 104 + 4 = 108. F11 and F12 lie apart, from 133 to 140. Alt with a letter follows the
// keyboard's rows, not the alphabet: Q is 16, A is 30, Z is 44. Shift leaves Up at 72.
TEST(KeyTableTest, KeysGiveTheirPcKeyboardTexts) {
    const KeyCase cases[] = {
        ordinary("letter", typed('a'), 'a'),
        ordinary("capital", typed('Q'), 'Q'),
        ordinary("back-quote", typed('`'), 96),
        ordinary("cp437 character", typed(0x82), 0x82),
        ordinary("Enter", pressed(Key::Enter), 13),
        ordinary("Esc", pressed(Key::Escape), 27),
        ordinary("Backspace", pressed(Key::Backspace), 8),
        ordinary("Tab", pressed(Key::Tab), 9),
        ordinary("Ctrl-A", withModifiers(kCtrl, 'a'), 1),
        ordinary("Ctrl-C", withModifiers(kCtrl, 'c'), 3),
        ordinary("Ctrl-Z", withModifiers(kCtrl, 'z'), 26),
        extended("Ctrl-2", withModifiers(kCtrl, '2'), 3),
        extended("F1", pressed(Key::F1), 59),
        extended("F10", pressed(Key::F10), 68),
        extended("F11", pressed(Key::F11), 133),
        extended("F12", pressed(Key::F12), 134),
        extended("Shift-F1", pressed(Key::F1, kShift), 84),
        extended("Ctrl-F10", pressed(Key::F10, kCtrl), 103),
        extended("Alt-F5", pressed(Key::F5, kAlt), 108),
        extended("Shift-F12", pressed(Key::F12, kShift), 136),
        extended("Ctrl-F11", pressed(Key::F11, kCtrl), 137),
        extended("Alt-F12", pressed(Key::F12, kAlt), 140),
        extended("Home", pressed(Key::Home), 71),
        extended("Up", pressed(Key::Up), 72),
        extended("PgUp", pressed(Key::PageUp), 73),
        extended("Left", pressed(Key::Left), 75),
        extended("Right", pressed(Key::Right), 77),
        extended("End", pressed(Key::End), 79),
        extended("Down", pressed(Key::Down), 80),
        extended("PgDn", pressed(Key::PageDown), 81),
        extended("Ins", pressed(Key::Insert), 82),
        extended("Del", pressed(Key::Delete), 83),
        extended("Shift-Up", pressed(Key::Up, kShift), 72),
        extended("Ctrl-Left", pressed(Key::Left, kCtrl), 115),
        extended("Ctrl-Right", pressed(Key::Right, kCtrl), 116),
        extended("Ctrl-End", pressed(Key::End, kCtrl), 117),
        extended("Ctrl-PgDn", pressed(Key::PageDown, kCtrl), 118),
        extended("Ctrl-Home", pressed(Key::Home, kCtrl), 119),
        extended("Ctrl-PgUp", pressed(Key::PageUp, kCtrl), 132),
        extended("Shift-Tab", pressed(Key::Tab, kShift), 15),
        extended("Alt-Q", withModifiers(kAlt, 'q'), 16),
        extended("Alt-P", withModifiers(kAlt, 'p'), 25),
        extended("Alt-A", withModifiers(kAlt, 'a'), 30),
        extended("Alt-L", withModifiers(kAlt, 'l'), 38),
        extended("Alt-Z", withModifiers(kAlt, 'z'), 44),
        extended("Alt-M", withModifiers(kAlt, 'm'), 50),
        extended("Alt-X", withModifiers(kAlt, 'x'), 45),
        extended("Alt-1", withModifiers(kAlt, '1'), 120),
        extended("Alt-0", withModifiers(kAlt, '0'), 129),
        extended("Alt-minus", withModifiers(kAlt, '-'), 130),
        extended("Alt-equals", withModifiers(kAlt, '='), 131),
        extended("Ctrl-PrtSc", pressed(Key::PrintScreen, kCtrl), 114),
        dropped("Alt-Enter", pressed(Key::Enter, kAlt)),
        dropped("Ctrl-Enter", pressed(Key::Enter, kCtrl)),
        dropped("Ctrl-Backspace", pressed(Key::Backspace, kCtrl)),
        dropped("Ctrl-backslash", withModifiers(kCtrl, '\\')),
        dropped("Ctrl-6", withModifiers(kCtrl, '6')),
        dropped("Ctrl-Up", pressed(Key::Up, kCtrl)),
        dropped("Ctrl-Down", pressed(Key::Down, kCtrl)),
        dropped("Ctrl-Tab", pressed(Key::Tab, kCtrl)),
        dropped("Alt-Left", pressed(Key::Left, kAlt)),
        dropped("Alt-semicolon", withModifiers(kAlt, ';')),
        {"Ctrl-Break", pressed(Key::CtrlBreak), KeyMapping::Skip, {}},
    };
    for (const KeyCase& c : cases) {
        const KeyMapping got = mapKey(c.key);
        // Drop and Skip both come with an empty text, so only the kind tells Ctrl-Break from a
        // dropped key.
        EXPECT_EQ(got.kind, c.kind) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
    }
}

// Key dispatch compares whole texts, so two keys that share a code but differ in form must stay
// unequal.
TEST(KeyTextTest, EqualOnlyWithTheSameLengthAndBytes) {
    EXPECT_EQ(KeyText::ordinary(13), KeyText::ordinary(13));
    EXPECT_NE(KeyText::ordinary(13), KeyText::ordinary(27));
    // A text holding a zero byte is still a key, whereas the empty text means no key at all; the
    // length has to tell them apart.
    EXPECT_NE(KeyText::ordinary(0), KeyText{});
    // Up is extended 72 and the letter H is ordinary 72, so comparing the code alone would confuse
    // them.
    EXPECT_NE(KeyText::extended(72), KeyText::ordinary(72));
    EXPECT_NE(KeyText::extended(72), KeyText::extended(80));
    EXPECT_EQ(KeyText{}, KeyText{});
}

}  // namespace
}  // namespace zelva
