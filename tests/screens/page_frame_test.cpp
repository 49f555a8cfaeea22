#include <gtest/gtest.h>

#include <string>

#include "screens/built_in_screens.hpp"
#include "tests/screens/picture_analysis.hpp"
#include "tests/support/recording_platform.hpp"

namespace zelva {
namespace {

using testing::analysed;
using testing::Pair;
using testing::Picture;
using testing::RowEnd;

bool isLettering(unsigned char glyph) {
    return glyph == ' ' || (glyph >= 0xB0 && glyph <= 0xB2) || glyph == 0xDB || glyph == 0xDC ||
           glyph == 0xDF;
}

// Gives the pair that a lettering cell must have. A blank gets its own foreground back, so
// comparing it tests only the background: a blank given as 7,0 passes and one given as 7,2 fails.
Pair letteringPair(unsigned char glyph, Pair given) {
    if (glyph >= 0xB0 && glyph <= 0xB2) return {10, 2};
    if (glyph == ' ') return {given.first, 0};  // any foreground on black
    return {10, 0};
}

TEST(PageFrameTest, StepsAndRows) {
    const std::vector<Step> steps(kPageFrame.begin(), kPageFrame.end());
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front().kind, StepKind::MoveCursor);
    EXPECT_EQ(steps.front().first, 1);
    EXPECT_EQ(steps.front().second, 1);
    EXPECT_EQ(steps.back().kind, StepKind::SetColour);
    EXPECT_EQ(steps.back().first, 2);
    EXPECT_FALSE(steps.back().second);
    const Picture& p = analysed(kPageFrame);
    EXPECT_EQ(p.otherPrints, 0);
    EXPECT_EQ(p.emptyLines, 0);
    EXPECT_EQ(p.redundantColours, 0);
    EXPECT_EQ(p.stepCounts.at(StepKind::PrintLine), 4);
    const int lastColumns[] = {78, 76, 78, 80};
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(p.rows.at(row).cells, lastColumns[row - 1]) << row;
        EXPECT_EQ(p.rows.at(row).lastColumn, lastColumns[row - 1]) << row;
        EXPECT_EQ(p.rows.at(row).end, RowEnd::Line) << row;
    }
}

TEST(PageFrameTest, EveryCellHasItsColours) {
    const Picture& p = analysed(kPageFrame);
    // The three tables are indexed by column - 69. Ten entries reach column 78, where rows 1 and 3
    // end, and eight reach column 76, where row 2 ends, so a wider row needs a longer table.
    const int nameColours[] = {2, 10, 2, 10, 2, 10, 10, 2, 10, 10};
    const int labelColours[] = {10, 2, 10, 2, 10, 10, 2, 2};
    const int handleColours[] = {14, 12, 15, 4, 2, 2, 2, 2, 2, 2};
    for (const auto& cell : p.cells) {
        const int r = cell.row, c = cell.column;
        const bool lettering =
            (r == 1 && c <= 68) || (r == 2 && c <= 62) || (r == 3 && (c <= 42 || (c >= 58 && c <= 68)));
        std::optional<Pair> want;
        if (lettering) {
            EXPECT_TRUE(isLettering(cell.glyph)) << r << "," << c << " glyph " << +cell.glyph;
            want = letteringPair(cell.glyph, cell.pair);
        } else if (r == 1) {
            want = Pair{nameColours[c - 69], 0};
        } else if (r == 2 && c <= 68) {
            EXPECT_EQ(cell.glyph, ' ') << r << "," << c;
            want = Pair{2, 0};
        } else if (r == 2) {
            want = Pair{labelColours[c - 69], 0};
        } else if (r == 3 && c >= 69) {
            // The order of the row 3 branches matters from here on: columns up to 42 were already
            // taken as lettering, so the next test gets just 43 to 45, and the last row 3 branch
            // gets what is left of 46 to 57.
            want = Pair{handleColours[c - 69], 0};
        } else if (r == 3 && c <= 45) {
            want = Pair{2, 0};
        } else if (r == 3 && (c == 52 || c == 53)) {
            EXPECT_EQ(cell.glyph, 0xB0) << r << "," << c;
            want = Pair{10, 2};
        } else if (r == 3) {
            want = Pair{10, 0};
        } else {
            want = Pair{8, 0};
        }
        EXPECT_EQ(cell.pair, *want) << "row " << r << " column " << c;
    }
    EXPECT_EQ(p.text(3, 43, 57), "Pag[\xB0\xB0\xB0] \xB0\xB0[\xB0\xB0]");
    EXPECT_EQ(
        p.text(4, 1, 80),
        "[\xC4\xCD\xCD- EntEr \xF0 ^ \xC4\xCD\xCD\xC4 EsC \xF0 v \xC4\xCD\xCD\xC4 ` \xF0 geT yoU oveR HeRe "
        "\xC4\xCD\xCD\xC4 CoPyProHibiT' \xC4\xCD\xCD\xC4]");
}

TEST(PageFrameTest, NineLettersTwoToNineColumnsWide) {
    const Picture& p = analysed(kPageFrame);
    // A column belongs to a letter when any of its lettering cells is not blank.
    std::vector<int> widths;
    int width = 0;
    for (int c = 1; c <= 68; ++c) {
        bool inked = false;
        for (int r = 1; r <= 3; ++r) {
            // Columns 52 and 53 of row 3 count as ink although they stand inside the page field.
            // The condition below cuts out columns 54 to 57, the bracketed part after them.
            const bool lettering = (r == 1) || (r == 2 && c <= 62) || (r == 3 && (c <= 42 || c >= 52));
            const auto* cell = p.cellAt(r, c);
            if (lettering && cell && (r != 3 || c < 54 || c >= 58) && cell->glyph != ' ') inked = true;
        }
        // A column without ink closes the current letter; further blank columns do nothing while
        // the width is 0.
        if (inked) {
            ++width;
        } else if (width) {
            widths.push_back(width);
            width = 0;
        }
    }
    // A letter that reaches column 68 has no blank column after it to close it.
    if (width) widths.push_back(width);
    ASSERT_EQ(widths.size(), 9u);
    for (int w : widths) {
        EXPECT_GE(w, 2);
        EXPECT_LE(w, 9);
    }
}

TEST(PageFrameTest, LeavesItsUnwrittenCellsAloneAndEndsOnRowFive) {
    HeadlessPlatform platform;
    TextConsole console(platform);
    console.setColour(2, 0);
    console.clearScreen();
    for (int row = 1; row <= 4; ++row) {
        console.moveCursor(row, 1);
        // The X's show which cells the frame leaves unwritten. The legend has no X of its own, so
        // row 4 must come out without one.
        console.printRun(std::string(80, 'X'));
    }
    play(kPageFrame, console);
    const auto row = [&](int r) { return zelva::testing::rowText(console.grid(), r); };
    // Offset 78 is column 79, the first that row 1 doesn't write.
    EXPECT_EQ(row(1).substr(78), "XX");
    EXPECT_EQ(row(2).substr(76), "XXXX");
    EXPECT_EQ(row(3).substr(78), "XX");
    EXPECT_EQ(row(4).find('X'), std::string::npos);
    EXPECT_EQ(console.row(), 5);
    EXPECT_EQ(console.column(), 1);
    EXPECT_EQ(console.foreground(), 2);
    EXPECT_EQ(console.background(), 0);
}

}  // namespace
}  // namespace zelva
