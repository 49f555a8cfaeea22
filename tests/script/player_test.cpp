#include "script/player.hpp"

#include <gtest/gtest.h>

#include "console/headless_platform.hpp"
#include "script/glyph_texts.hpp"
#include "tests/support/recording_platform.hpp"

namespace zelva {
namespace {

using testing::blanks;
using testing::rowText;

class PlayerTest : public ::testing::Test {
protected:
    HeadlessPlatform platform;
    TextConsole console{platform};
    std::string row(int r) const { return rowText(console.grid(), r); }
};

TEST_F(PlayerTest, EachStepIsItsConsoleOperation) {
    static constexpr Step stepsSteps[] = {
        Step::colour(4, 1), Step::clear(),  Step::move(3, 10), Step::run("ab"),
        Step::line("cd"),   Step::line({}), Step::run("e"),
    };
    static constexpr auto steps = packed<stepsSteps>();
    play({steps, 9}, console);
    EXPECT_EQ(console.grid().at(25, 80), (Cell{32, 0x14}));
    EXPECT_EQ(row(3).substr(9, 4), "abcd");
    EXPECT_EQ(row(5).substr(0, 1), "e");  // the empty line only started a new line
    EXPECT_EQ(console.row(), 5);
    EXPECT_EQ(console.column(), 2);
}

TEST_F(PlayerTest, ForegroundAloneKeepsTheBackground) {
    static constexpr Step stepsSteps[] = {Step::colour(7, 4), Step::colour(14), Step::clear()};
    static constexpr auto steps = packed<stepsSteps>();
    play({steps}, console);
    EXPECT_EQ(console.foreground(), 14);
    EXPECT_EQ(console.background(), 4);
    EXPECT_EQ(console.grid().at(1, 1).attr, 0x4E);
}

TEST_F(PlayerTest, OneBytePrintsAcrossARowEnd) {
    // 79 cells, then a one-byte run into column 80: pending wrap.
    static constexpr Step toEndSteps[] = {Step::clear(), Step::move(5, 80), Step::run(glyphText('x'))};
    static constexpr auto toEnd = packed<toEndSteps>();
    play({toEnd}, console);
    EXPECT_EQ(console.column(), TextConsole::kPendingWrap);
    static constexpr Step nextSteps[] = {Step::run(glyphText('y'))};
    static constexpr auto next = packed<nextSteps>();
    play({next}, console);
    EXPECT_EQ(console.grid().at(6, 1).glyph, 'y');

    play({toEnd}, console);
    static constexpr Step emptyLineSteps[] = {Step::line({})};
    static constexpr auto emptyLine = packed<emptyLineSteps>();
    play({emptyLine}, console);
    EXPECT_EQ(console.row(), 6);  // one new line, not two
    EXPECT_EQ(console.column(), 1);
}

TEST_F(PlayerTest, RunReachingExactlyToColumnEightyStaysInPlace) {
    static constexpr Step stepsSteps[] = {Step::clear(), Step::move(2, 71), Step::run("0123456789")};
    static constexpr auto steps = packed<stepsSteps>();
    play({steps}, console);
    EXPECT_EQ(row(2).substr(70), "0123456789");
    EXPECT_EQ(row(3), blanks(80));
}

TEST_F(PlayerTest, PlayingTwiceFromTheSameStateGivesTheSameScreen) {
    static constexpr Step stepsSteps[] = {Step::clear(),    Step::colour(9, 1),  Step::line("one"),
                                          Step::run("two"), Step::colour(12, 8), Step::line("three")};
    static constexpr auto steps = packed<stepsSteps>();
    play({steps}, console);
    const ScreenGrid first = console.grid();
    console.setColour(7, 0);
    console.moveCursor(1, 1);
    play({steps}, console);
    EXPECT_EQ(console.grid(), first);
}

TEST_F(PlayerTest, AFailingStepEndsTheScriptAndIsMarkedWithItsPlace) {
    static constexpr Step stepsSteps[] = {Step::clear(), Step::run("a"), Step::move(26, 1),
                                          Step::run("never")};
    static constexpr auto steps = packed<stepsSteps>();
    try {
        play({steps, 0x102}, console);
        FAIL() << "the out-of-range move did not fail";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code(), kIllegalFunctionCall);
        EXPECT_EQ(failure.location().segment, 0x102);
        EXPECT_EQ(failure.location().offset, 2);
    }
    EXPECT_EQ(row(1), "a" + blanks(79));
}

}  // namespace
}  // namespace zelva
