/*
 * Pins the title picture by its step totals, row shapes, colour and glyph counts, and the places
 * of its main parts. The tests that look at cells share one analysis of the script, built on first
 * use, so they can run alone or in another order. Counts and regions complement each other: a
 * count shows that a cell was lost or recoloured, a region shows that a part has moved. The last
 * test plays the script on a console of its own, since the final cursor position and the colour of
 * the cleared rows are read from there.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "screens/built_in_screens.hpp"
#include "tests/screens/picture_analysis.hpp"

namespace zelva {
namespace {

using testing::analysed;
using testing::Pair;
using testing::Picture;
using testing::RowEnd;

TEST(TitleScreenTest, StepsAsStored) {
    // 1 clear + 336 colours + 1549 runs + 17 lines = 1903 steps. The picture opens with two colour
    // steps in a row, which passes only because both are listed as set-up; after them the helper
    // rejects such neighbours.
    testing::expectStoredForm(kTitleScreen, {1903, 336, 1549, 17, 1, {{7, 0}, {1, 0}}});
}

TEST(TitleScreenTest, Rows) {
    struct Row {
        int row, cells, changes;
        RowEnd end;
    };
    // Fill marks the rows that reach column 80 and wrap without a line step. Row 20 ends in a run
    // followed by the script's one empty line. The other sixteen rows end in a PrintLine with a
    // glyph, which together with the empty one makes the 17 line steps.
    const Row rows[] = {
        {1, 80, 5, RowEnd::Fill},   {2, 80, 7, RowEnd::Fill},         {3, 80, 9, RowEnd::Fill},
        {4, 80, 8, RowEnd::Fill},   {5, 73, 10, RowEnd::Line},        {6, 75, 17, RowEnd::Line},
        {7, 76, 16, RowEnd::Line},  {8, 76, 28, RowEnd::Line},        {9, 77, 20, RowEnd::Line},
        {10, 76, 22, RowEnd::Line}, {11, 76, 25, RowEnd::Line},       {12, 75, 18, RowEnd::Line},
        {13, 77, 23, RowEnd::Line}, {14, 75, 18, RowEnd::Line},       {15, 75, 15, RowEnd::Line},
        {16, 75, 16, RowEnd::Line}, {17, 75, 14, RowEnd::Line},       {18, 75, 14, RowEnd::Line},
        {19, 74, 10, RowEnd::Line}, {20, 54, 6, RowEnd::RunThenLine}, {21, 61, 35, RowEnd::Line},
    };
    const Picture& p = analysed(kTitleScreen);
    EXPECT_EQ(p.rows.size(), 21u);
    for (const Row& want : rows) {
        ASSERT_TRUE(p.rows.count(want.row)) << "row " << want.row;
        const auto& got = p.rows.at(want.row);
        EXPECT_EQ(got.cells, want.cells) << "row " << want.row << " cells";
        EXPECT_EQ(got.lastColumn, want.cells) << "row " << want.row << " starts at column 1";
        // Row 1 is also charged with the two set-up colours. The changes add up to 336, the number
        // of colour steps, so none comes after the last cell.
        EXPECT_EQ(got.colourChanges, want.changes) << "row " << want.row << " colour changes";
        EXPECT_EQ(got.end, want.end) << "row " << want.row << " ending";
    }
    // 1549 runs and 16 lines with a glyph make 1565 cells; the empty line adds none.
    EXPECT_EQ(p.cells.size(), 1565u);
    EXPECT_EQ(p.blanks, 721);
    EXPECT_EQ(p.cells.size() - static_cast<std::size_t>(p.blanks), 844u);
    // Rows from 5 on stop at their last non-blank cell; row 4 ends in three light red blanks.
    for (int row = 5; row <= 21; ++row) {
        EXPECT_NE(p.cellAt(row, p.rows.at(row).lastColumn)->glyph, ' ') << row;
    }
    for (int column = 78; column <= 80; ++column) {
        EXPECT_EQ(p.cellAt(4, column)->glyph, ' ');
        EXPECT_EQ(p.cellAt(4, column)->pair, (Pair{12, 0}));
    }
}

TEST(TitleScreenTest, ColourPairs) {
    // Pairs are counted as given, so backgrounds 8 and 12 stay apart from 0 and 4. The counts add
    // up to the 844 non-blank cells.
    const std::map<Pair, int> want = {
        {{9, 1}, 335}, {{9, 0}, 64},  {{1, 0}, 76},  {{12, 0}, 153}, {{4, 0}, 34}, {{4, 8}, 40},
        {{0, 12}, 20}, {{14, 12}, 8}, {{14, 4}, 6},  {{12, 12}, 6},  {{12, 8}, 2}, {{14, 8}, 2},
        {{8, 0}, 37},  {{8, 7}, 8},   {{15, 7}, 14}, {{7, 0}, 4},    {{2, 0}, 18}, {{10, 0}, 17},
    };
    const Picture& p = analysed(kTitleScreen);
    // This pass finds pairs with a wrong count or none at all; the next one finds pairs that the
    // table doesn't list.
    for (const auto& [pair, count] : want) {
        const auto found = p.glyphCellsByPair.find(pair);
        EXPECT_EQ(found == p.glyphCellsByPair.end() ? 0 : found->second, count)
            << "pair " << pair.first << "," << pair.second;
    }
    for (const auto& [pair, count] : p.glyphCellsByPair) {
        EXPECT_TRUE(want.count(pair)) << "unexpected pair " << pair.first << "," << pair.second;
    }
    // These two count colour steps, not cells.
    EXPECT_EQ(p.backgroundGiven[8], 27);
    EXPECT_EQ(p.backgroundGiven[12], 32);
    // Four blanks show a red background, two in each ornament.
    int redLeft = 0, redRight = 0;
    for (const auto& cell : p.cells) {
        // Masking with 7 folds backgrounds 8 to 15 onto 0 to 7: 12 becomes 4 and counts as red,
        // while 8 becomes 0 and is skipped like black.
        if (cell.glyph != ' ' || (cell.pair.second & 7) == 0) continue;
        EXPECT_EQ(cell.pair.second & 7, 4) << cell.row << "," << cell.column;
        if (cell.column >= 2 && cell.column <= 10) ++redLeft;
        if (cell.column >= 69 && cell.column <= 78) ++redRight;
    }
    EXPECT_EQ(redLeft, 2);
    EXPECT_EQ(redRight, 2);
}

TEST(TitleScreenTest, Glyphs) {
    // Only the glyphs listed here are held to an exact count; others need only be printable ASCII.
    const std::map<unsigned char, int> art = {
        {0xB0, 125}, {0xB1, 96}, {0xB2, 154}, {0xDB, 62}, {0xDC, 87}, {0xDF, 72}, {0xDD, 29},
        {0xDE, 30},  {0xF9, 8},  {0xFA, 10},  {0xFE, 8},  {0xB4, 1},  {0x83, 1},
    };
    const Picture& p = analysed(kTitleScreen);
    testing::expectRepertoire(p, art);
}

TEST(TitleScreenTest, Regions) {
    const Picture& p = analysed(kTitleScreen);
    // The quotation: 97 cells in light red, breaking mid-word at column 80 of rows 1 to 3.
    const std::string quote = p.text(1, 53, 80) + p.text(2, 53, 80) + p.text(3, 58, 80) + p.text(4, 60, 77);
    // 28 + 28 + 23 + 18 cells from the four rows. The count below takes in every cell that isn't a
    // space, so punctuation counts too.
    ASSERT_EQ(quote.size(), 97u);
    int letters = 0;
    for (char c : quote) letters += c != ' ';
    EXPECT_EQ(letters, 84);
    for (auto [row, from, to] : {std::tuple{1, 53, 80}, {2, 53, 80}, {3, 58, 80}, {4, 60, 77}}) {
        for (int column = from; column <= to; ++column) {
            const auto* cell = p.cellAt(row, column);
            if (cell->glyph != ' ') {
                EXPECT_EQ(cell->pair, (Pair{12, 0})) << row << "," << column;
            }
        }
    }
    for (auto [row, next, nextColumn] : {std::tuple{1, 2, 53}, {2, 3, 58}, {3, 4, 60}}) {
        EXPECT_TRUE(std::isalpha(p.cellAt(row, 80)->glyph) && std::isalpha(p.cellAt(next, nextColumn)->glyph))
            << "the quotation breaks mid-word after row " << row;
    }
    // The logo's colours stay inside its box.
    for (const auto& cell : p.cells) {
        if (cell.glyph != ' ' && (cell.pair == Pair{9, 1} || cell.pair == Pair{9, 0})) {
            EXPECT_TRUE(cell.row <= 17 && cell.column >= 13 && cell.column <= 67)
                << cell.row << "," << cell.column;
        }
    }
    // The right ornament repeats the left one 67 columns further (68 on row 5, 66 on row 8).
    for (int row = 5; row <= 19; ++row) {
        // Column 2 is matched with column 70 on row 5, 68 on row 8 and 69 on the other rows.
        const int shift = row == 5 ? 68 : row == 8 ? 66 : 67;
        for (int column = 2; column <= 10; ++column) {
            const auto* left = p.cellAt(row, column);
            const auto* right = p.cellAt(row, column + shift);
            // Blank or unwritten cells on the left ask nothing of the right side.
            if (!left || left->glyph == ' ') continue;
            ASSERT_NE(right, nullptr) << row << "," << column;
            EXPECT_EQ(right->glyph, left->glyph) << row << "," << column;
            EXPECT_EQ(right->pair, left->pair) << row << "," << column;
        }
    }
    // The art group's signature between two dots.
    EXPECT_EQ(p.cellAt(15, 54)->glyph, 0xFA);
    EXPECT_EQ(p.cellAt(15, 62)->glyph, 0xFA);
    for (int column = 54; column <= 62; ++column) {
        EXPECT_EQ(p.cellAt(15, column)->pair, (Pair{8, 0}));
    }
    // The staff motto: 40 cells alternating green and light green, 34 colour changes.
    int changes = 0;
    std::optional<Pair> last;
    for (int column = 22; column <= 61; ++column) {
        const auto* cell = p.cellAt(21, column);
        ASSERT_NE(cell, nullptr);
        // Blanks are free to have another colour, but they still take part in the count of changes
        // below.
        if (cell->glyph != ' ') {
            EXPECT_TRUE((cell->pair == Pair{2, 0} || cell->pair == Pair{10, 0})) << column;
        }
        // The first cell has none before it and counts as a change, so 34 stands for 33 switches
        // between neighbouring cells.
        if (!last || *last != cell->pair) ++changes;
        last = cell->pair;
    }
    EXPECT_EQ(changes, 34);
    EXPECT_EQ(p.text(21, 22, 24), "...");
    EXPECT_EQ(p.text(21, 59, 61), "...");
    // The caption's first letter.
    EXPECT_NE(p.text(1, 1, 17).find("/\xB4"), std::string::npos);
    EXPECT_NE(p.text(2, 1, 8).find("BY"), std::string::npos);
}

TEST(TitleScreenTest, EndsOnRowTwentyTwoInLightGreen) {
    HeadlessPlatform platform;
    TextConsole console(platform);
    console.moveCursor(9, 33);  // wherever the start left it
    // The script has no cursor moves, so its clear has to bring the cursor home from 9,33. Rows 1
    // to 4 then wrap by themselves, and the 17 line steps lead from row 5 to 5 + 17 = 22.
    play(kTitleScreen, console);
    // Attribute 7 is what a fresh console clears with, as the clear comes before the script's
    // first colour step.
    testing::expectEndsOnRowTwentyTwo(console, 10, 0, 7);
}

}  // namespace
}  // namespace zelva
