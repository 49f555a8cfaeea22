/*
 * Pins the closing picture's step totals, row shapes, colours, glyphs and boxes, so that a slip in
 * its stored script shows up as a wrong number or a wrong cell. The first four tests read one
 * shared analysis of the script, which the helpers build on first use and then keep, so they don't
 * depend on their order. The last test plays the script on a console of its own, because the
 * colour of the cleared rows and the final cursor position are read from the console.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "screens/built_in_screens.hpp"
#include "tests/screens/picture_analysis.hpp"

namespace zelva {
namespace {

using testing::analysed;
using testing::Pair;
using testing::Picture;
using testing::RowEnd;

TEST(ClosingScreenTest, StepsAsStored) {
    // The totals hang together: 1 clear + 159 colours + 1243 runs + 21 lines = 1424 steps. An edit
    // to the picture has to move them in step with the row tables below.
    testing::expectStoredForm(kClosingScreen, {1424, 159, 1243, 21, 0, {{7, 0}}});
}

TEST(ClosingScreenTest, Rows) {
    const int cells[] = {75, 75, 75, 75, 75, 45, 47, 50, 63, 49, 65, 63, 68, 45, 36, 70, 70, 70, 70, 36, 42};
    const int changes[] = {7, 8, 7, 6, 6, 6, 5, 7, 15, 6, 14, 11, 10, 6, 5, 7, 10, 9, 6, 3, 5};
    const Picture& p = analysed(kClosingScreen);
    EXPECT_EQ(p.rows.size(), 21u);
    for (int row = 1; row <= 21; ++row) {
        ASSERT_TRUE(p.rows.count(row)) << "row " << row;
        const auto& got = p.rows.at(row);
        EXPECT_EQ(got.cells, cells[row - 1]) << "row " << row << " cells";
        // The script has no cursor moves, so a last column equal to the cell count means that the
        // row began at column 1 and skipped nothing.
        EXPECT_EQ(got.lastColumn, cells[row - 1]) << "row " << row << " starts at column 1";
        EXPECT_EQ(got.colourChanges, changes[row - 1]) << "row " << row << " colour changes";
        EXPECT_EQ(got.end, RowEnd::Line) << "row " << row << " ending";
        EXPECT_NE(p.cellAt(row, got.lastColumn)->glyph, ' ') << "row " << row << " ends in a blank";
    }
    // 1243 runs and 21 lines of one glyph each make 1264 cells, which is also the sum of the cells
    // table.
    EXPECT_EQ(p.cells.size(), 1264u);
    EXPECT_EQ(p.blanks, 716);
}

TEST(ClosingScreenTest, ColourPairsAndGlyphs) {
    // Blank cells are not counted here, so these numbers add up to 1264 - 716 = 548.
    const std::map<Pair, int> pairs = {{{2, 0}, 318}, {{10, 0}, 66}, {{14, 0}, 4},
                                       {{8, 0}, 72},  {{7, 0}, 26},  {{15, 0}, 42},
                                       {{15, 7}, 9},  {{12, 4}, 10}, {{10, 2}, 1}};
    const Picture& p = analysed(kClosingScreen);
    EXPECT_EQ(p.glyphCellsByPair, pairs);
    const std::map<unsigned char, int> art = {
        {0xC4, 93}, {0xB3, 30}, {0xDA, 2},  {0xBF, 3}, {0xC0, 3}, {0xD9, 2},
        {0xC2, 1},  {0xC1, 1},  {0xB0, 17}, {0xB1, 4}, {0xB2, 3}, {0xDB, 25},
        {0xDC, 15}, {0xDF, 23}, {0xDD, 1},  {0xDE, 1}, {0xFA, 6}, {0xFE, 7},
    };
    testing::expectRepertoire(p, art);
}

TEST(ClosingScreenTest, Boxes) {
    const Picture& p = analysed(kClosingScreen);
    // The credits box.
    EXPECT_EQ(p.text(1, 57, 75), "\xDA" + std::string(17, ' ') + "\xBF");
    EXPECT_EQ(p.text(5, 57, 75), "\xC0" + std::string(17, ' ') + "\xD9");
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(p.cellAt(row, 57)->glyph, 0xB3) << row;
        EXPECT_EQ(p.cellAt(row, 75)->glyph, 0xB3) << row;
    }
    // The thanks box, exactly.
    EXPECT_EQ(p.text(16, 51, 70),
              "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xFA \xFA \xFA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(p.text(17, 51, 70), "\xB3 Thanks for read  \xB3");
    EXPECT_EQ(p.text(18, 51, 70), "\xB3 about our thinks.\xB3");
    EXPECT_EQ(p.text(19, 51, 70),
              "\xC0\xC4\xC4\xFA \xFA \xFA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    // The staff box's arrow-headed frame.
    EXPECT_EQ(p.cellAt(10, 2)->glyph, '^');
    for (int row = 11; row <= 20; ++row) {
        EXPECT_EQ(p.cellAt(row, 2)->glyph, 0xB3) << row;
    }
    // The \xC1 falls at column 2 + 1 + 18 = 21, straight below the \xC2 that row 11 has at 4 + 1 +
    // 16 = 21.
    EXPECT_EQ(p.text(21, 2, 42), "\xC0" + std::string(18, '\xC4') + "\xC1" + std::string(19, '\xC4') + " >");
    EXPECT_EQ(p.text(11, 4, 36), "<" + std::string(16, '\xC4') + "\xC2" + std::string(14, '\xC4') + "\xBF");
    for (int row = 12; row <= 19; ++row) {
        EXPECT_EQ(p.cellAt(row, 36)->glyph, 0xB3) << row;
    }
    EXPECT_EQ(p.cellAt(20, 36)->glyph, 'V');
    EXPECT_EQ(p.cellAt(12, 21)->glyph, 0xB3);
    EXPECT_EQ(p.cellAt(13, 21)->glyph, 0xB3);
    // The pair table above allows just four glyphs in 14,0, so these cells account for all of
    // them.
    for (auto [row, column] : {std::pair{11, 20}, {11, 21}, {11, 22}, {12, 21}}) {
        EXPECT_EQ(p.cellAt(row, column)->pair, (Pair{14, 0})) << row << "," << column;
    }
    // Contacts: three node entries, name:net/node.
    EXPECT_NE(p.text(18, 4, 35).find("Contact Us ->"), std::string::npos);
    // The added space keeps a match from running over the end of row 18 into row 19.
    const std::string contacts = p.text(18, 4, 35) + " " + p.text(19, 4, 35);
    const std::regex node("[A-Za-z0-9]{1,9}:[0-9]{3}/[0-9]{3}");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(contacts.begin(), contacts.end(), node), std::sregex_iterator()),
        3);
    // The motto between its marks.
    EXPECT_EQ(p.text(11, 53, 55), "\xFE\xFE\xFE");
    EXPECT_EQ(p.text(13, 66, 68), "\xFE\xFE\xFE");
}

TEST(ClosingScreenTest, ClearsInTheArrivalColoursAndEndsOnRowTwentyTwo) {
    HeadlessPlatform platform;
    TextConsole console(platform);
    // The script clears before it sets a colour, so the cleared cells take these two: background 1
    // and foreground 3 make attribute 1 * 16 + 3 = 0x13.
    console.setColour(3, 1);
    console.moveCursor(4, 1);
    console.printRun("left from the page");
    play(kClosingScreen, console);
    testing::expectEndsOnRowTwentyTwo(console, 2, 0, 0x13);
}

}  // namespace
}  // namespace zelva
