// Browser key events against the terminal: each DOM event must give the key
// event that the same key typed into a terminal decodes to, so both
// platforms answer the reader's keys alike.

#include "console/web/dom_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "console/terminal/key_decoder.hpp"

namespace zelva {

void PrintTo(const KeyEvent& e, std::ostream* os) {
    *os << "{key " << static_cast<int>(e.key) << ", mods " << static_cast<int>(e.modifiers) << ", ch "
        << static_cast<int>(e.ch) << "}";
}

namespace {

// The one key the terminal's bytes decode to, or nothing.
std::optional<KeyEvent> fromTerminal(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes, 0);
    decoder.expire(1000);
    std::optional<KeyEvent> key = decoder.take();
    EXPECT_FALSE(decoder.take()) << "more than one key";
    return key;
}

struct Case {
    const char* key;
    const char* code;
    int modifiers;
    const char* terminal;  // what a terminal sends for it (kitty protocol where keys need it)
};

TEST(DomKeysTest, EachKeyGivesWhatTheTerminalDecodesForIt) {
    const Case cases[] = {
        {"Enter", "Enter", 0, "\r"},
        {"Enter", "NumpadEnter", 0, "\r"},
        {"Escape", "Escape", 0, "\x1b[27u"},
        {"`", "Backquote", 0, "`"},
        {"`", "Space", 0, "`"},  // the Spanish dead key's "`", typed with Space
        {"a", "KeyA", 0, "a"},
        {"A", "KeyA", kDomShift, "A"},
        {" ", "Space", 0, " "},
        {"ñ", "Semicolon", 0, "\xc3\xb1"},
        {"é", "Quote", 0, "\xc3\xa9"},
        {"ç", "Backslash", 0, "\xc3\xa7"},
        {"£", "Digit3", kDomShift, "\xc2\xa3"},
        {"@", "Digit2", kDomAltGraph | kDomCtrl | kDomAlt, "@"},  // AltGr types the character
        {"7", "Numpad7", 0, "7"},
        {"Backspace", "Backspace", 0, "\x7f"},
        {"Tab", "Tab", 0, "\t"},
        {"Tab", "Tab", kDomShift, "\x1b[Z"},
        {"F1", "F1", 0, "\x1bOP"},
        {"F5", "F5", kDomShift, "\x1b[15;2~"},
        {"F10", "F10", kDomCtrl, "\x1b[21;5~"},
        {"F12", "F12", kDomAlt, "\x1b[24;3~"},
        {"ArrowUp", "ArrowUp", 0, "\x1b[A"},
        {"ArrowLeft", "ArrowLeft", kDomCtrl, "\x1b[1;5D"},
        {"ArrowDown", "ArrowDown", kDomShift, "\x1b[1;2B"},
        {"Home", "Home", 0, "\x1b[H"},
        {"Home", "Numpad7", 0, "\x1b[H"},  // the keypad without Num Lock
        {"End", "End", kDomCtrl, "\x1b[1;5F"},
        {"PageUp", "PageUp", 0, "\x1b[5~"},
        {"PageDown", "PageDown", kDomCtrl, "\x1b[6;5~"},
        {"Insert", "Insert", 0, "\x1b[2~"},
        {"Delete", "Delete", 0, "\x1b[3~"},
        {"a", "KeyA", kDomCtrl, "\x01"},
        {"A", "KeyA", kDomCtrl | kDomShift, "\x01"},
        {"c", "KeyC", kDomCtrl, "\x03"},
        {"x", "KeyX", kDomAlt, "\x1bx"},
        {"X", "KeyX", kDomAlt | kDomShift, "\x1bX"},
        {"1", "Digit1", kDomAlt,
         "\x1b"
         "1"},
        {"=", "Equal", kDomAlt, "\x1b="},
        {"2", "Digit2", kDomCtrl, "\x1b[50;5u"},
        {" ", "Space", kDomCtrl, "\x1b[32;5u"},
        {"Enter", "Enter", kDomAlt, "\x1b\r"},
        {"Escape", "Escape", kDomCtrl, "\x1b[27;5u"},
        {"Cancel", "Pause", kDomCtrl, "\x1b[57362;5u"},  // Ctrl-Break
        {"PrintScreen", "PrintScreen", kDomCtrl, "\x1b[57361;5u"},
        // No key of their own.
        {"Dead", "BracketLeft", 0, ""},
        {"Dead", "BracketLeft", kDomShift, ""},
        {"Shift", "ShiftLeft", kDomShift, "\x1b[57441;2u"},
        {"Control", "ControlLeft", kDomCtrl, "\x1b[57442;5u"},
        {"CapsLock", "CapsLock", 0, "\x1b[57358u"},
        {"Pause", "Pause", 0, "\x1b[57362u"},
        {"F13", "F13", 0, "\x1b[57376u"},
        {"Unidentified", "", 0, ""},
        {"Process", "KeyA", 0, ""},  // a step of an input method's composition
        {"€", "KeyE", kDomAltGraph | kDomCtrl | kDomAlt, "\xe2\x82\xac"},  // no code page 437 byte
    };
    for (const Case& c : cases) {
        const std::optional<KeyEvent> web = keyEventFor(domKeyEvent(c.key, c.code, c.modifiers));
        EXPECT_EQ(web, fromTerminal(c.terminal)) << c.key << " " << c.code << " modifiers " << c.modifiers;
    }
}

TEST(DomKeysTest, TheReadersThreeKeys) {
    EXPECT_EQ(keyEventFor(domKeyEvent("Enter", "Enter", 0)), pressed(Key::Enter));
    EXPECT_EQ(keyEventFor(domKeyEvent("Escape", "Escape", 0)), pressed(Key::Escape));
    EXPECT_EQ(keyEventFor(domKeyEvent("`", "Backquote", 0)), typed('`'));
    // On a Spanish keyboard the dead key gives nothing and "`" comes with Space.
    EXPECT_EQ(keyEventFor(domKeyEvent("Dead", "BracketLeft", 0)), std::nullopt);
    EXPECT_EQ(keyEventFor(domKeyEvent("`", "Space", 0)), typed('`'));
}

TEST(DomKeysTest, CtrlAndAltReportThePhysicalKeyWhereTheLayoutsCharacterIsNotAscii) {
    // A Cyrillic layout's Ctrl+A, a Mac's Option+A: the reader sees the key.
    EXPECT_EQ(keyEventFor(domKeyEvent("ф", "KeyA", kDomCtrl)), withModifiers(kCtrl, 'a'));
    EXPECT_EQ(keyEventFor(domKeyEvent("å", "KeyA", kDomAlt)), withModifiers(kAlt, 'a'));
    EXPECT_EQ(keyEventFor(domKeyEvent("ф", "", kDomAlt)), std::nullopt);
}

TEST(DomKeysTest, TheSystemKeyBelongsToTheSystem) {
    for (const char* key : {"c", "`", "Enter", "ArrowLeft", "F5"}) {
        EXPECT_EQ(keyEventFor(domKeyEvent(key, "", kDomMeta)), std::nullopt) << key;
    }
}

TEST(DomKeysTest, MalformedKeyTextGivesNothing) {
    for (const char* key : {"\xc3", "\xc3\xb1x", "\x80", "ab", ""}) {
        EXPECT_EQ(keyEventFor(domKeyEvent(key, "KeyA", 0)), std::nullopt) << key;
    }
}

}  // namespace
}  // namespace zelva
