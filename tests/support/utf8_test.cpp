// The tests' UTF-8 decoder is the judge of the encoder's output and of the
// code page table: it must take what is UTF-8 and refuse what is not.

#include "tests/support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelva {
namespace {

TEST(Utf8, DecodesEachLengthAndRefusesWhatIsNotUtf8) {
    struct Case {
        std::string bytes;
        std::optional<std::u32string> text;
    };
    const Case cases[] = {
        {"", U""},
        {"A\x7F", U"A\x7F"},
        {"\xC2\x80\xDF\xBF", U"\u0080\u07FF"},
        {"\xE0\xA0\x80\xE2\x95\x94\xEF\xBF\xBF", U"\u0800\u2554\uFFFF"},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF"},
        {"\x80", std::nullopt},                  // a continuation byte alone
        {"\xC3", std::nullopt},                  // cut short
        {"\xE2\x95", std::nullopt},              // cut short
        {"\xC3(", std::nullopt},                 // no continuation byte
        {"\xC0\xAF", std::nullopt},              // overlong '/'
        {"\xE0\x80\xAF", std::nullopt},          // overlong '/'
        {"\xF0\x80\x80\xAF", std::nullopt},      // overlong '/'
        {"\xED\xA0\x80", std::nullopt},          // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},      // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", std::nullopt},  // no such lead byte
        {"ok\xFF", std::nullopt},                // good text before a bad byte
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, OneCharacterSaysHowManyBytesItTook) {
    const std::optional<Utf8Char> box = decodeUtf8Char("\xE2\x95\x94rest");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->codePoint, U'\u2554');
    EXPECT_EQ(box->length, 3u);
    EXPECT_FALSE(decodeUtf8Char("").has_value());
}

}  // namespace
}  // namespace zelva
