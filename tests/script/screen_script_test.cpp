#include "script/screen_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelva {
namespace {

std::vector<Step> readBack(std::string_view bytes) {
    const ScreenScript script{bytes};
    return {script.begin(), script.end()};
}

// Every operand and text the steps can hold comes back as it went in: the
// one-byte forms and their edges, the wide forms, texts of any byte.
TEST(ScreenScriptTest, StepsComeBackAsPacked) {
    const std::string longText(300, '\xDB');
    const std::string withZeros("a\0b\xFF", 4);
    const std::string withNewlines(40, '\n');
    const std::vector<Step> steps = {
        Step::clear(),
        Step::colour(0, 254),
        Step::colour(255, -1),
        Step::colour(15),
        Step::move(32767, -32768),
        Step::move(26, 0),
        {StepKind::MoveCursor, {}, 7, {}},
        {StepKind::SetColour, {}, {}, {}},
        Step::run(""),
        Step::line({}),
        Step::run(std::string_view(longText).substr(0, 30)),
        Step::run(std::string_view(longText).substr(0, 31)),
        Step::line(longText),
        Step::run(withZeros),
        Step::line(withNewlines),
        Step::line("a\n"),
    };
    const std::string bytes = packSteps(steps);
    EXPECT_EQ(readBack(bytes), steps);
}

TEST(ScreenScriptTest, CommonStepsTakeAFewBytes) {
    struct Case {
        Step step;
        std::size_t bytes;
    };
    const std::string x31(31, 'x');
    const std::string newlines(31, '\n');
    const Case cases[] = {
        {Step::clear(), 1},        {Step::colour(14, 1), 3}, {Step::colour(14), 2}, {Step::move(5, 1), 3},
        {Step::move(300, 1), 5},   {Step::run("\xDB"), 2},  // a picture's cell: its length, then its byte
        {Step::line({}), 1},       {Step::line("ab"), 4},   // a page's line: its text ended by '\n'
        {Step::line(x31), 33},     {Step::run("a\n"), 3},   // a '\n' of its own: the length instead
        {Step::run(newlines), 34},                          // a long one: two bytes of length
    };
    for (const Case& c : cases) {
        const Step one[] = {c.step};
        EXPECT_EQ(packSteps(one).size(), c.bytes)
            << static_cast<int>(c.step.kind) << " " << c.step.text.size();
    }
}

constexpr Step kFixed[] = {Step::clear(), Step::colour(7, 0), Step::move(3, 300), Step::line("fixed")};
constexpr auto kFixedBytes = packed<kFixed>();

TEST(ScreenScriptTest, PackedAtCompileTimeAsAtRunTime) {
    EXPECT_EQ(std::string_view(kFixedBytes), packSteps(kFixed));
    static_assert(*ScreenScript{kFixedBytes}.begin() == Step::clear());
}

// Bytes cut short end with what is left: nothing is read past them.
TEST(ScreenScriptTest, ACutStreamEndsWithinItsBytes) {
    const Step steps[] = {Step::colour(1, 2), Step::line("hello")};
    const std::string bytes = packSteps(steps);
    const std::vector<Step> cut =
        readBack(std::string_view(bytes).substr(0, bytes.size() - 3));  // "lo\n" cut off
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], steps[0]);
    EXPECT_EQ(cut[1].text, "hel");
    EXPECT_TRUE(readBack({}).empty());
}

}  // namespace
}  // namespace zelva
