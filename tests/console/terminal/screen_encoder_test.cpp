// The screen encoder, checked by a real terminal emulator: its bytes are fed
// to libvterm and every cell's glyph and colours must equal the grid.

#include "console/terminal/screen_encoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "emulator.hpp"

namespace zelva {
namespace {

ScreenGrid patterned(int glyphStep, int attrStep) {
    ScreenGrid grid;
    for (int i = 0; i < kColumns * kRows; ++i) {
        grid.cells[static_cast<std::size_t>(i)] = Cell{static_cast<std::uint8_t>(i * glyphStep % 256),
                                                       static_cast<std::uint8_t>(i * attrStep % 256)};
    }
    return grid;
}

TEST(ScreenEncoder, TheVgaIndicesAreTheNearestFixedColours) {
    // The colours the terminal is asked for, read back from a full repaint.
    ScreenGrid grid;
    for (int colour = 0; colour < 16; ++colour)
        grid.at(1, colour + 1) = Cell{'X', static_cast<std::uint8_t>(colour)};
    ScreenEncoder encoder;
    Emulator vt(kRows, kColumns);
    vt.feed(encoder.update(grid));
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(nearestIndex(colour), expected[colour]);
        EXPECT_EQ(vt.cell(0, colour).fg.indexed.idx, expected[colour]) << colour;
    }
}

// Every glyph with every attribute, in two arrangements so each glyph meets
// many attributes and both neighbours change from cell to cell.
TEST(ScreenEncoder, FullRepaintShowsEveryGlyphAndAttribute) {
    for (auto [glyphStep, attrStep] : {std::pair{1, 11}, std::pair{13, 1}, std::pair{1, 0}}) {
        SCOPED_TRACE(glyphStep * 100 + attrStep);
        ScreenGrid grid = patterned(glyphStep, attrStep);
        ScreenEncoder encoder;
        Emulator vt(kRows, kColumns);
        vt.feed(encoder.update(grid));
        EXPECT_TRUE(vt.shows(grid));
    }
}

TEST(ScreenEncoder, GridSitsTopLeftOfALargerTerminalWithTheRestCleared) {
    Emulator vt(40, 120);
    vt.feed("\x1b[31mleft over text everywhere\x1b[30;100Hmore");
    ScreenGrid grid = patterned(1, 11);
    ScreenEncoder encoder;
    vt.feed(encoder.update(grid));
    EXPECT_TRUE(vt.shows(grid));
    EXPECT_EQ(vt.text(29), U"");
    VTermScreenCell outside = vt.cell(0, 100);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&outside.bg));
}

// Cell text never reaches the terminal as control bytes: outside CSI
// sequences the output is printable UTF-8, and CR and LF moving the cursor.
TEST(ScreenEncoder, OutputIsControlSequencesAndPrintableTextOnly) {
    ScreenEncoder encoder;
    std::string out(encoder.update(patterned(1, 11)));
    for (std::size_t i = 0; i < out.size();) {
        auto byte = static_cast<unsigned char>(out[i]);
        if (byte == 0x1B) {
            ASSERT_LT(i + 1, out.size());
            ASSERT_EQ(out[i + 1], '[') << "at " << i;
            std::size_t j = i + 2;
            while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x30 && out[j] <= 0x3F) ++j;
            ASSERT_LT(j, out.size());
            ASSERT_TRUE(out[j] >= 0x40 && out[j] <= 0x7E) << "at " << j;
            i = j + 1;
            continue;
        }
        if (byte == '\r' || byte == '\n') {
            ++i;
            continue;
        }
        char32_t cp = 0;
        int extra = 0;
        if (byte < 0x80) {
            cp = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            cp = byte & 0x1Fu;
            extra = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            cp = byte & 0x0Fu;
            extra = 2;
        } else {
            FAIL() << "bad UTF-8 lead byte at " << i;
        }
        for (int k = 1; k <= extra; ++k) {
            ASSERT_LT(i + static_cast<std::size_t>(k), out.size());
            cp = (cp << 6) | (static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        ASSERT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            << "control character " << static_cast<std::uint32_t>(cp) << " at " << i;
        i += static_cast<std::size_t>(extra) + 1;
    }
}

TEST(ScreenEncoder, UnchangedScreenWritesNothing) {
    ScreenEncoder encoder;
    ScreenGrid grid = patterned(7, 3);
    EXPECT_FALSE(encoder.update(grid).empty());
    EXPECT_TRUE(encoder.update(grid).empty());
    encoder.invalidate();  // a resize: the same grid is written whole again
    std::string again(encoder.update(grid));
    EXPECT_EQ(again.rfind("\x1b[?2026h\x1b[0m\x1b[2J", 0), 0u);
    Emulator vt(kRows, kColumns);
    vt.feed(again);
    EXPECT_TRUE(vt.shows(grid));
}

// Only changed cells are written; the cursor moves only where the next cell
// does not follow; colours are set only where they change.
TEST(ScreenEncoder, UpdatesWriteOnlyWhatChanged) {
    ScreenEncoder encoder;
    ScreenGrid grid;  // blank, light grey on black
    encoder.update(grid);

    struct Step {
        std::vector<std::pair<std::pair<int, int>, Cell>> cells;
        std::string bytes;
    };
    const std::vector<Step> steps = {
        {{{{5, 10}, {'x', 0x07}}}, "\x1b[5;10Hx"},
        {{{{5, 11}, {'y', 0x1E}}, {{5, 12}, {'z', 0x1E}}}, "\x1b[38;5;227;48;5;19myz"},
        {{{{5, 20}, {'q', 0x1E}}}, "\x1b[7Cq"},
        {{{{5, 21}, {'w', 0x9E}}}, "\x1b[5mw"},
        {{{{5, 22}, {'v', 0x1C}}}, "\x1b[38;5;203;25mv"},
        {{{{1, 1}, {0xC9, 0x1C}}, {{25, 80}, {0xBC, 0x1C}}}, "\x1b[H\xe2\x95\x94\x1b[25;80H\xe2\x95\x9d"},
        {{{{6, 1}, {0x01, 0x1C}}}, "\x1b[6H\xe2\x98\xba"},
    };
    for (const Step& step : steps) {
        for (const auto& [where, cell] : step.cells) grid.at(where.first, where.second) = cell;
        EXPECT_EQ(std::string(encoder.update(grid)), "\x1b[?2026h" + step.bytes + "\x1b[?2026l");
    }
}

// Random edits, each drawn as a diff on one terminal: after every frame
// the terminal must show the grid, as a full repaint does.
TEST(ScreenEncoder, DiffUpdatesEndWhereAFullRepaintDoes) {
    std::mt19937 random(1995);
    ScreenGrid grid = patterned(1, 11);
    ScreenEncoder encoder;
    Emulator vt(kRows, kColumns);
    vt.feed(encoder.update(grid));
    for (int frame = 0; frame < 60; ++frame) {
        int edits = 1 + static_cast<int>(random() % 40);
        for (int e = 0; e < edits; ++e) {
            int start = static_cast<int>(random() % (kColumns * kRows));
            int run = 1 + static_cast<int>(random() % 90);  // runs cross row ends
            auto glyph = static_cast<std::uint8_t>(random());
            auto attr = static_cast<std::uint8_t>(random());
            for (int i = start; i < std::min(start + run, kColumns * kRows); ++i) {
                grid.cells[static_cast<std::size_t>(i)] =
                    Cell{random() % 4 ? glyph : static_cast<std::uint8_t>(random()), attr};
            }
        }
        std::string diff(encoder.update(grid));
        vt.feed(diff);
        ASSERT_TRUE(vt.shows(grid)) << "frame " << frame;

        ScreenEncoder fresh;
        std::string full(fresh.update(grid));
        EXPECT_LT(diff.size(), full.size()) << "frame " << frame;
        Emulator repainted(kRows, kColumns);
        repainted.feed(full);
        ASSERT_TRUE(repainted.shows(grid));
    }
}

// The picture left on the normal screen after the run: below what the
// shell showed before, 25 lines, the cursor on the picture's row.
struct FinalCase {
    int rows;
    int columns;
    int linesBefore;
};

class FinalPicture : public ::testing::TestWithParam<FinalCase> {};

TEST_P(FinalPicture, StaysBelowEarlierOutputWithTheCursorOnItsRow) {
    const FinalCase c = GetParam();
    Emulator vt(c.rows, c.columns);
    for (int i = 0; i < c.linesBefore; ++i) vt.feed("$ earlier output\r\n");
    ScreenGrid grid = patterned(1, 11);
    ScreenEncoder encoder;
    encoder.update(grid);  // frames drawn before the run ended
    vt.feed(encoder.finalPicture(grid, CursorPosition{22, 1}, c.columns));

    int width = std::min(c.columns, kColumns);
    int top = c.linesBefore + kRows > c.rows ? c.rows - kRows : c.linesBefore;  // screen row of picture row 1
    for (int row = 1; row <= kRows; ++row) {
        if (top + row - 1 < 0) continue;  // scrolled off a short terminal
        ASSERT_TRUE(vt.showsRow(top + row - 1, grid, row, width));
    }
    for (int row = 0; row < std::min(top, c.linesBefore); ++row) EXPECT_EQ(vt.text(row), U"$ earlier output");
    EXPECT_EQ(vt.cursor().row, top + 21);
    EXPECT_EQ(vt.cursor().col, 0);

    vt.feed("$");  // the shell's prompt comes in the terminal's own colours
    VTermScreenCell prompt = vt.cell(top + 21, 0);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&prompt.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&prompt.bg));
}

INSTANTIATE_TEST_SUITE_P(Terminals, FinalPicture,
                         ::testing::Values(FinalCase{30, 80, 2}, FinalCase{40, 100, 0}, FinalCase{30, 60, 3},
                                           FinalCase{25, 80, 10}, FinalCase{20, 80, 1}),
                         [](const ::testing::TestParamInfo<FinalCase>& info) {
                             const FinalCase& c = info.param;
                             return std::to_string(c.columns) + "x" + std::to_string(c.rows) + "_after_" +
                                    std::to_string(c.linesBefore) + "_lines";
                         });

TEST(ScreenEncoder, FinalPicturePutsTheCursorOnItsColumn) {
    Emulator vt(30, 80);
    ScreenEncoder encoder;
    vt.feed(encoder.finalPicture(patterned(1, 1), CursorPosition{3, 47}, 80));
    EXPECT_EQ(vt.cursor().row, 2);
    EXPECT_EQ(vt.cursor().col, 46);
}

// Blanks in one colour are erased rather than written: to the end of the
// screen, to the end of a row, or a run inside a row. The terminal must
// still show the grid exactly, blank cells' colours included.
TEST(ScreenEncoder, BlankStretchesAreErasedAndStillShowTheGrid) {
    struct Case {
        const char* name;
        void (*edit)(ScreenGrid&);
        std::string_view code;  // the erase that must appear
        std::size_t atMost;     // bytes of the whole frame
    };
    const Case cases[] = {
        {"screen cleared from row 6",
         [](ScreenGrid& g) {
             for (int r = 6; r <= kRows; ++r) {
                 for (int c = 1; c <= kColumns; ++c) g.at(r, c) = Cell{32, 0x02};
             }
         },
         "\x1b[J", 60},
        {"a row's tail blanked",
         [](ScreenGrid& g) {
             for (int c = 11; c <= kColumns; ++c) g.at(4, c) = Cell{32, 0x02};
         },
         "\x1b[K", 60},
        {"a run inside a row blanked",
         [](ScreenGrid& g) {
             for (int c = 11; c <= 60; ++c) g.at(9, c) = Cell{255, 0x02};
         },
         "\x1b[50X", 60},
    };
    for (const Case& c : cases) {
        ScreenGrid grid;
        for (Cell& cell : grid.cells) cell = Cell{'x', 0x1E};
        ScreenEncoder encoder;
        Emulator vt(kRows, kColumns);
        vt.feed(encoder.update(grid));
        c.edit(grid);
        const std::string diff(encoder.update(grid));
        EXPECT_NE(diff.find(c.code), std::string::npos) << c.name;
        EXPECT_LE(diff.size(), c.atMost) << c.name;
        vt.feed(diff);
        EXPECT_TRUE(vt.shows(grid)) << c.name;
    }
}

// Blinking blanks are never erased: an erased cell does not blink.
TEST(ScreenEncoder, BlinkingBlanksAreWritten) {
    ScreenGrid grid;
    for (Cell& cell : grid.cells) cell = Cell{'x', 0x1E};
    ScreenEncoder encoder;
    Emulator vt(kRows, kColumns);
    vt.feed(encoder.update(grid));
    for (int c = 1; c <= kColumns; ++c) grid.at(3, c) = Cell{32, 0x9E};
    const std::string diff(encoder.update(grid));
    EXPECT_EQ(diff.find("\x1b[K"), std::string::npos);
    vt.feed(diff);
    EXPECT_TRUE(vt.shows(grid));
}

}  // namespace
}  // namespace zelva
