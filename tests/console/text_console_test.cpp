/*
 * Drives a TextConsole on a HeadlessPlatform and checks what is left behind: cells and attributes
 * in the grid, the print position, and the frames, beeps, pauses and cursor the platform records.
 * Output goes in through printRun, printLine and control bytes. Keys are queued on the platform
 * and come back through pollKey. Rows and columns count from 1, and rows 1 to 24 scroll as a
 * window while row 25 stays put, except in the fatal report, which scrolls all 25.
 */
#include "console/text_console.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/headless_platform.hpp"
#include "tests/support/recording_platform.hpp"

namespace zelva {
namespace {

using testing::blanks;
using testing::rowText;

class TextConsoleTest : public ::testing::Test {
protected:
    // Declared before the console, which is built on it, so it is constructed first and destroyed
    // last.
    HeadlessPlatform platform;
    TextConsole console{platform};

    // Gives the tests blank cells and print position 1,1 to start from.
    void SetUp() override { console.clearScreen(); }
    std::string row(int r) const { return rowText(console.grid(), r); }
    void at(int r, int c) { console.moveCursor(r, c); }
    // The column may also be kPendingWrap, the state after a glyph in column 80 when the move to
    // the next row has not happened yet.
    void expectPosition(int r, int c) const {
        EXPECT_EQ(console.row(), r);
        EXPECT_EQ(console.column(), c);
    }
};

std::string glyphs(int n, char c = 'x') {
    return std::string(static_cast<std::size_t>(n), c);
}

// The 80 glyphs leave a wrap pending and the line break uses it up, so the position is 6,1 and not
// 7,1. "keep" shows that row 6 is neither cleared nor scrolled on the way.
TEST_F(TextConsoleTest, LineOfExactlyEightyLeavesNoBlankLine) {
    at(6, 1);
    console.printRun("keep");
    at(5, 1);
    console.printLine(glyphs(80));
    expectPosition(6, 1);
    EXPECT_EQ(row(5), glyphs(80));
    EXPECT_EQ(row(6), "keep" + blanks(76));
}

TEST_F(TextConsoleTest, PendingWrapAfterColumnEighty) {
    at(5, 1);
    console.printRun(glyphs(80));
    expectPosition(5, TextConsole::kPendingWrap);
    console.printRun("y");
    EXPECT_EQ(console.grid().at(6, 1).glyph, 'y');
    expectPosition(6, 2);
}

// Naming a column drops the wrap. If it survived, the "1" would land at the start of a following
// row instead of at 3,47.
TEST_F(TextConsoleTest, MovingToAColumnEndsThePendingWrap) {
    at(5, 1);
    console.printRun(glyphs(80));
    at(3, 47);
    console.printRun("1");
    EXPECT_EQ(console.grid().at(3, 47).glyph, '1');
    EXPECT_EQ(row(6), blanks(80));
}

// With no column given the wrap stays pending and is carried out from the new row, so the "z" goes
// to row 11, not row 6.
TEST_F(TextConsoleTest, MovingOnlyTheRowKeepsThePendingWrap) {
    at(5, 1);
    console.printRun(glyphs(80));
    console.moveCursor(10, std::nullopt);
    expectPosition(10, TextConsole::kPendingWrap);
    console.printRun("z");
    EXPECT_EQ(console.grid().at(11, 1).glyph, 'z');
}

// Ten characters from column 75 would end in column 84, so the whole text moves to the next row
// instead of being split. substr counts from 0, so substr(69) starts at column 70: "ab" in 70 and
// 71, then nine blanks.
TEST_F(TextConsoleTest, FitRuleMovesATextThatDoesNotFit) {
    at(5, 70);
    console.printRun("ab");
    at(5, 75);
    console.printRun("0123456789");
    EXPECT_EQ(row(5).substr(69), "ab" + blanks(9));  // columns 75-80 keep what they had
    EXPECT_EQ(row(6).substr(0, 10), "0123456789");
    expectPosition(6, 11);
}

// Six characters from column 75 end exactly in column 80, which still fits, so the text stays and
// leaves a wrap pending.
TEST_F(TextConsoleTest, FitRuleKeepsATextThatExactlyFills) {
    at(5, 75);
    console.printRun("012345");
    EXPECT_EQ(row(5).substr(74), "012345");
    expectPosition(5, TextConsole::kPendingWrap);
}

// 189 glyphs cannot fit on a row wherever they start, so they are split 80, 80 and 29 over rows 5
// to 7, and the line break then leads to row 8.
TEST_F(TextConsoleTest, LongLineFromColumnOneWraps) {
    at(5, 1);
    console.printLine(glyphs(80, 'a') + glyphs(80, 'b') + glyphs(29, 'c'));
    EXPECT_EQ(row(5), glyphs(80, 'a'));
    EXPECT_EQ(row(6), glyphs(80, 'b'));
    EXPECT_EQ(row(7), glyphs(29, 'c') + blanks(51));
    expectPosition(8, 1);
}

// The break scrolls rows 1 to 24 without waiting for more output: "first" is lost, "last" moves up
// to 23, and the position stays on row 24. The fresh row takes the colours current at the break,
// 14 on 1, which is attribute 30, not those of the earlier text.
TEST_F(TextConsoleTest, LineBreakOnRowTwentyFourScrollsTheWindowAtOnce) {
    console.setColour(2, 0);
    at(1, 1);
    console.printRun("first");
    at(2, 1);
    console.printRun("second");
    at(25, 1);
    console.printRun("status");
    console.setColour(14, 1);
    at(24, 1);
    console.printLine("last");
    EXPECT_EQ(row(1), "second" + blanks(74));
    EXPECT_EQ(row(23), "last" + blanks(76));
    EXPECT_EQ(row(24), blanks(80));
    EXPECT_EQ(console.grid().at(24, 1).attr, 14 + 16 * 1);
    EXPECT_EQ(row(25), "status" + blanks(74));
    expectPosition(24, 1);
}

// A break on row 25 does not move that row. It scrolls the window above once, taking "above" from
// 24 to 23, and puts the position on the freed row 24.
TEST_F(TextConsoleTest, PrintingOnRowTwentyFiveThenBreakingScrollsOnlyTheWindow) {
    at(24, 1);
    console.printRun("above");
    at(25, 1);
    console.printLine("bottom");
    EXPECT_EQ(row(25), "bottom" + blanks(74));
    EXPECT_EQ(row(23), "above" + blanks(75));
    EXPECT_EQ(row(24), blanks(80));
    expectPosition(24, 1);
}

TEST_F(TextConsoleTest, EmptyTexts) {
    at(5, 1);
    console.printRun(glyphs(80));
    // An empty run prints no glyph, so it must not set off the pending wrap.
    console.printRun("");
    expectPosition(5, TextConsole::kPendingWrap);
    console.printLine("");  // absorbs the pending wrap: one new line, not two
    expectPosition(6, 1);
    console.printLine("");
    expectPosition(7, 1);
}

TEST_F(TextConsoleTest, ClearScreenFillsAllRowsInTheCurrentColours) {
    struct Case {
        int foreground, background;
        std::uint8_t attribute;
    };
    // The attribute is the background's low three bits times 16, plus the foreground's low four
    // bits, plus 0x80 for foregrounds from 16 up. For 20 on 9 that is 0x80 + 0x10 + 4 = 0x94.
    for (const Case& c : {Case{0, 12, 0x40}, Case{2, 0, 0x02}, Case{20, 9, 0x94}}) {
        console.setColour(c.foreground, c.background);
        console.printRun("junk");
        console.clearScreen();
        for (int r = 1; r <= kRows; ++r) {
            for (int col = 1; col <= kColumns; ++col) {
                ASSERT_EQ(console.grid().at(r, col), (Cell{32, c.attribute})) << r << "," << col;
            }
        }
        expectPosition(1, 1);
    }
}

TEST_F(TextConsoleTest, AttributeFolding) {
    struct Case {
        std::optional<int> foreground, background;
        std::uint8_t attribute;
    };
    // The order matters, since a missing colour keeps what the case before it set. 14 alone keeps
    // background 4 from 12 on 12 and gives 0x4E. The last case keeps foreground 31, so blink and
    // 15 stay while the background turns black: 0x8F.
    const Case cases[] = {
        {4, 8, 0x04},              // background 8 is black
        {12, 12, 0x4C},            // 12 is red
        {14, std::nullopt, 0x4E},  // foreground alone keeps the background
        {31, 7, 0xFF},             // 16-31 set the blink bit
        {std::nullopt, 0, 0x8F},
    };
    for (const Case& c : cases) {
        console.setColour(c.foreground, c.background);
        EXPECT_EQ(console.attribute(), c.attribute);
    }
    console.printRun("g");
    EXPECT_EQ(console.grid().at(1, 1).attr, 0x8F);
}

TEST_F(TextConsoleTest, OutOfRangeCallsFailAndChangeNothing) {
    console.setColour(3, 1);
    at(7, 9);
    const ScreenGrid before = console.grid();
    struct Case {
        const char* what;
        std::optional<int> a, b;
        bool colour;
    };
    // The cases with one good and one bad value show that both are checked before either is
    // stored. Otherwise foreground 4 or row 3 would remain after the failure.
    const Case cases[] = {
        {"foreground 32", 32, 0, true},
        {"background 16", 1, 16, true},
        {"negative foreground", -1, 0, true},
        {"negative background", 2, -3, true},
        {"good fg, bad bg", 4, 99, true},
        {"row 0", 0, 1, false},
        {"row 26", 26, 1, false},
        {"column 0", 1, 0, false},
        {"column 81", 1, 81, false},
        {"good row, bad column", 3, 81, false},
    };
    for (const Case& c : cases) {
        try {
            if (c.colour) {
                console.setColour(c.a, c.b);
            } else {
                console.moveCursor(c.a, c.b);
            }
            ADD_FAILURE() << c.what << " did not fail";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.code(), kIllegalFunctionCall) << c.what;
            EXPECT_STREQ(failure.message(), "Illegal function call") << c.what;
        }
        EXPECT_EQ(console.foreground(), 3) << c.what;
        EXPECT_EQ(console.background(), 1) << c.what;
        expectPosition(7, 9);
    }
    EXPECT_EQ(console.grid(), before);
    console.moveCursor(25, 80);  // the far corner is valid
    expectPosition(25, 80);
}

TEST_F(TextConsoleTest, ControlBytes) {
    struct Case {
        const char* what;
        int startRow, startColumn;
        std::string text;
        int row, column;
        std::string rowText;  // the start row's first columns afterwards, if checked
    };
    // Tabs print blanks up to the next of columns 9, 17 and so on: one blank from 8, eight from 9.
    // Cursor moves cross a row's edge inside the window, 5,80 to 6,1 and 5,1 to 4,80, but they
    // never scroll, and they neither enter nor leave row 25. The last text is given its length
    // because it begins with a zero byte, which would otherwise end it.
    const Case cases[] = {
        {"bell", 5, 3, "\a", 5, 3, ""},
        {"tab from 1", 5, 1, "\tx", 5, 10, blanks(8) + "x"},
        {"tab from 8", 5, 8, "\t", 5, 9, ""},
        {"tab from 9 prints eight", 5, 9, "\t", 5, 17, ""},
        {"line feed", 5, 7, "\n", 6, 1, ""},
        {"carriage return", 5, 7, "\r", 6, 1, ""},
        {"home", 9, 9, "\v", 1, 1, ""},
        {"right", 5, 5, "\x1c", 5, 6, ""},
        {"right from 80", 5, 80, "\x1c", 6, 1, ""},
        {"right from 80 on 24 stays", 24, 80, "\x1c", 24, 80, ""},
        {"right on 25 stays at 80", 25, 80, "\x1c", 25, 80, ""},
        {"left", 5, 5, "\x1d", 5, 4, ""},
        {"left from 1", 5, 1, "\x1d", 4, 80, ""},
        {"left from 1 on row 1 stays", 1, 1, "\x1d", 1, 1, ""},
        {"left from 1 on row 25 stays", 25, 1, "\x1d", 25, 1, ""},
        {"up", 5, 5, "\x1e", 4, 5, ""},
        {"up on row 1", 1, 5, "\x1e", 1, 5, ""},
        {"up on row 25 stays", 25, 5, "\x1e", 25, 5, ""},
        {"down", 5, 5, "\x1f", 6, 5, ""},
        {"down on row 24 stays", 24, 5, "\x1f", 24, 5, ""},
        {"other low bytes are glyphs", 5, 1, std::string("\x00\x01\x08\x1b\x7f", 5), 5, 6,
         std::string("\x00\x01\x08\x1b\x7f", 5)},
    };
    for (const Case& c : cases) {
        console.clearScreen();
        at(c.startRow, c.startColumn);
        console.printRun(c.text);
        EXPECT_EQ(console.row(), c.row) << c.what;
        EXPECT_EQ(console.column(), c.column) << c.what;
        if (!c.rowText.empty()) {
            EXPECT_EQ(row(c.startRow).substr(0, c.rowText.size()), c.rowText) << c.what;
        }
    }
    // The count runs over the whole table, so this also shows that no byte but the bell beeps.
    EXPECT_EQ(platform.beeps, 1);
}

// Unlike a scroll, the form feed reaches row 25 too: its last cell becomes a blank with 4 * 16 + 1
// = 0x41.
TEST_F(TextConsoleTest, FormFeedClearsInTheCurrentColours) {
    console.printRun("text");
    console.setColour(1, 4);
    at(9, 9);
    console.printRun("\f");
    expectPosition(1, 1);
    EXPECT_EQ(console.grid().at(25, 80), (Cell{32, 0x41}));
    EXPECT_EQ(row(1), blanks(80));
}

TEST_F(TextConsoleTest, EndRunShowsTheCursorAtThePrintPosition) {
    at(22, 1);
    console.endRun();
    EXPECT_TRUE(platform.ended);
    EXPECT_EQ(platform.endCursor, (CursorPosition{22, 1}));
    EXPECT_EQ(platform.shown, console.grid());
}

// The first poll presents the printed "a", so the count is taken after it. The two later polls
// find the grid unchanged and must not present it again.
TEST_F(TextConsoleTest, GridIsPresentedBeforeAPollReturnsAndOnlyWhenChanged) {
    console.printRun("a");
    console.pollKey();
    EXPECT_EQ(platform.shown, console.grid());
    const int presents = platform.presents;
    console.pollKey();
    console.pollKey();
    EXPECT_EQ(platform.presents, presents);
}

class KeyBufferTest : public TextConsoleTest {};

// Enter arrives as the ordinary code 13, while Up has no character and arrives as the extended
// code 72. An empty result means that no key is waiting.
TEST_F(KeyBufferTest, KeysComeBackInTheOrderTyped) {
    platform.queue({typed('a'), pressed(Key::Enter), pressed(Key::Up)});
    EXPECT_EQ(console.pollKey(), KeyText::ordinary('a'));
    EXPECT_EQ(console.pollKey(), KeyText::ordinary(13));
    EXPECT_EQ(console.pollKey(), KeyText::extended(72));
    EXPECT_TRUE(console.pollKey().empty());
}

TEST_F(KeyBufferTest, CtrlBreakIsSkippedWithinOnePoll) {
    platform.queue({pressed(Key::CtrlBreak), pressed(Key::Enter)});
    EXPECT_EQ(console.pollKey(), KeyText::ordinary(13));
    platform.queue(pressed(Key::CtrlBreak));
    EXPECT_TRUE(console.pollKey().empty());
}

// Unlike Ctrl-Break, which a poll passes over to reach the next key, a combination without a key
// text uses up its poll. The backquote therefore comes with the second one.
TEST_F(KeyBufferTest, DroppedCombinationGivesAnEmptyPollAndTheNextKeyWaits) {
    platform.queue({pressed(Key::Up, kCtrl), typed('`')});
    EXPECT_TRUE(console.pollKey().empty());
    EXPECT_EQ(console.pollKey(), KeyText::ordinary(96));
}

TEST_F(KeyBufferTest, ManyKeysTypedAheadAreAllKept) {
    for (int i = 0; i < 40; ++i) platform.queue(typed(static_cast<std::uint8_t>('A' + i % 26)));
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(console.pollKey(), KeyText::ordinary(static_cast<std::uint8_t>('A' + i % 26)));
    }
    EXPECT_TRUE(console.pollKey().empty());
}

// The report begins on the row below the print position and is 84 characters long: 80 fill row 6
// up to "0003:", and "01AF" runs on to row 7. One row is left blank before the prompt.
TEST(FatalReportTest, WritesItsPiecesOverTheScreenAndWaitsForANewKey) {
    HeadlessPlatform platform;
    TextConsole console(platform);
    console.setColour(4, 1);
    console.clearScreen();
    console.moveCursor(5, 1);
    // Differs from the colours the screen was cleared in, so the attribute 0x14 found later shows
    // that the report leaves the cells' colours alone.
    console.setColour(7, 0);
    platform.queue(typed('x'));                       // typed before the report: thrown away
    platform.keysWhileWaiting.push_back(typed('y'));  // the key that ends the wait
    console.reportFatal("Illegal function call", {0x0003, 0x01AF});

    const std::string report =
        "Illegal function call in line No line number in module ZELVA-03 at address 0003:01AF";
    EXPECT_EQ(rowText(console.grid(), 6), report.substr(0, 80));
    EXPECT_EQ(rowText(console.grid(), 7), report.substr(80) + blanks(76));
    EXPECT_EQ(rowText(console.grid(), 8), blanks(80));
    EXPECT_EQ(rowText(console.grid(), 9), "Hit any key to return to system" + blanks(49));
    // Plain text: the cells keep the colours they had.
    EXPECT_EQ(console.grid().at(6, 1).attr, 0x14);
    EXPECT_EQ(platform.pauses, 1);
    // Neither key is left: the "x" was discarded and the "y" was used up by the wait.
    EXPECT_EQ(platform.pendingKeys(), 0u);
    EXPECT_TRUE(platform.ended);
    EXPECT_EQ(platform.endCursor, (CursorPosition{10, 1}));
}

// With no message the text is "Unprintable error" and the line is exactly 80 long, so it needs no
// second row. The first break frees row 25 for it and the other three lift it to 22. The prompt,
// written after the third break, is lifted once, to 24.
TEST(FatalReportTest, WithoutAMessageAndOnTheLastRowScrollsAllRows) {
    HeadlessPlatform platform;
    TextConsole console(platform);
    console.clearScreen();
    console.moveCursor(1, 1);
    console.printRun("top");
    console.moveCursor(25, 1);
    platform.keysWhileWaiting.push_back(pressed(Key::Enter));
    console.reportFatal(nullptr, {0, 0});
    // Four line breaks from row 25 scroll the whole screen four times.
    EXPECT_EQ(rowText(console.grid(), 22),
              "Unprintable error in line No line number in module ZELVA-03 at address 0000:0000");
    EXPECT_EQ(rowText(console.grid(), 24).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(rowText(console.grid(), 25), blanks(80));
    EXPECT_NE(rowText(console.grid(), 1).substr(0, 3), "top");
    EXPECT_EQ(platform.endCursor, (CursorPosition{25, 1}));
}

}  // namespace
}  // namespace zelva
