// The screen encoder, checked by a real terminal emulator: its bytes are fed
// to libvterm and every cell's glyph and colours must equal the grid.

#include "console/terminal/screen_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/emulator.hpp"
#include "tests/support/model_reading.hpp"
#include "tests/support/terminal_codes.hpp"
#include "tests/support/utf8.hpp"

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
        const std::optional<Utf8Char> c = decodeUtf8Char(std::string_view(out).substr(i));
        ASSERT_TRUE(c.has_value()) << "broken UTF-8 at " << i;
        const char32_t cp = c->codePoint;
        ASSERT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            << "control character " << static_cast<std::uint32_t>(cp) << " at " << i;
        i += c->length;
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

// Every kind of terminal the encoder draws for: erased cells filled with the
// background or not, times the three colour forms.
const TerminalProfile kProfiles[] = {
    {ColourForm::Palette256, true},  {ColourForm::Basic16, true},  {ColourForm::Direct, true},
    {ColourForm::Palette256, false}, {ColourForm::Basic16, false}, {ColourForm::Direct, false},
};

std::string profileName(const ::testing::TestParamInfo<TerminalProfile>& test) {
    const char* form = test.param.colours == ColourForm::Palette256 ? "Palette256"
                       : test.param.colours == ColourForm::Basic16  ? "Basic16"
                                                                    : "Direct";
    return std::string(form) + (test.param.erasesInBackground ? "_ErasesInBackground" : "_ErasesInDefault");
}

class Profiles : public ::testing::TestWithParam<TerminalProfile> {};

// Random edits, each drawn as a diff on one terminal: after every frame
// the terminal must show the grid, as a full repaint does. Blank runs among
// the edits give the erases their chance.
TEST_P(Profiles, DiffUpdatesEndWhereAFullRepaintDoes) {
    const TerminalProfile profile = GetParam();
    std::mt19937 random(1995);
    std::mt19937 blanks(2026);
    ScreenGrid grid = patterned(1, 11);
    ScreenEncoder encoder;
    encoder.setProfile(profile);
    Emulator vt(kRows, kColumns);
    vt.feed(encoder.update(grid));
    int erases = 0;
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
        for (int e = static_cast<int>(blanks() % 4); e > 0; --e) {
            const int start = static_cast<int>(blanks() % (kColumns * kRows));
            const int run = 5 + static_cast<int>(blanks() % 200);
            const auto attr = static_cast<std::uint8_t>(blanks() & 0x7F);
            for (int i = start; i < std::min(start + run, kColumns * kRows); ++i) {
                grid.cells[static_cast<std::size_t>(i)] = Cell{32, attr};
            }
        }
        std::string diff(encoder.update(grid));
        vt.feed(diff);
        ASSERT_TRUE(vt.shows(grid, profile.colours)) << "frame " << frame;
        const Codes codes = readCodes(diff);
        for (const auto& params : codes.colours) ASSERT_TRUE(usesOnly(params, profile.colours));
        if (!profile.erasesInBackground) {
            ASSERT_EQ(codes.erasesInColour, 0) << "frame " << frame;
        }
        erases += codes.erasesInColour;

        ScreenEncoder fresh;
        fresh.setProfile(profile);
        std::string full(fresh.update(grid));
        EXPECT_LT(diff.size(), full.size()) << "frame " << frame;
        Emulator repainted(kRows, kColumns);
        repainted.feed(full);
        ASSERT_TRUE(repainted.shows(grid, profile.colours));
    }
    if (profile.erasesInBackground) {
        EXPECT_GT(erases, 60);  // the economy is still there
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Profiles, ::testing::ValuesIn(kProfiles), profileName);

TEST(ScreenEncoder, AnotherProfileRepaintsWithTheNextUpdate) {
    ScreenEncoder encoder;
    EXPECT_EQ(encoder.profile(), TerminalProfile{});
    const ScreenGrid grid = patterned(3, 7);
    Emulator vt(kRows, kColumns);
    vt.feed(encoder.update(grid));
    encoder.setProfile(TerminalProfile{});  // the one in force: nothing to redraw
    EXPECT_TRUE(encoder.update(grid).empty());

    const TerminalProfile basic{ColourForm::Basic16, false};
    encoder.setProfile(basic);
    EXPECT_EQ(encoder.profile(), basic);
    const std::string repaint(encoder.update(grid));
    EXPECT_EQ(repaint.rfind("\x1b[?2026h\x1b[0m\x1b[2J", 0), 0u);
    vt.feed(repaint);
    EXPECT_TRUE(vt.shows(grid, ColourForm::Basic16));

    // Drawn with blanks written, the screen is right where erases fill too;
    // the other way round it is not.
    encoder.setProfile({ColourForm::Basic16, true});
    EXPECT_TRUE(encoder.update(grid).empty());
    encoder.setProfile(basic);
    EXPECT_EQ(encoder.update(grid).rfind("\x1b[?2026h\x1b[0m\x1b[2J", 0), 0u);
}

// The 16-colour codes as the Linux console reads them: a bright
// foreground (90-97) is bold there too, so a dark one after it also asks
// for normal intensity; the other forms need no such code.
TEST(ScreenEncoder, DarkAfterBrightForegroundEndsTheBoldOfTheLinuxConsole) {
    struct Case {
        ColourForm form;
        std::string bytes;
    };
    const Case cases[] = {
        {ColourForm::Basic16, "\x1b[91mA\x1b[22;31mB\x1b[32mC\x1b[92mD"},
        {ColourForm::Palette256, "\x1b[38;5;203mA\x1b[38;5;124mB\x1b[38;5;34mC\x1b[38;5;83mD"},
    };
    for (const Case& c : cases) {
        ScreenEncoder encoder;
        encoder.setProfile({c.form, true});
        ScreenGrid grid;
        encoder.update(grid);
        grid.at(1, 1) = Cell{'x', 0x07};
        encoder.update(grid);  // the pen now grey on black, the cursor after (1, 1)
        grid.at(1, 2) = Cell{'A', 0x0C};
        grid.at(1, 3) = Cell{'B', 0x04};
        grid.at(1, 4) = Cell{'C', 0x02};
        grid.at(1, 5) = Cell{'D', 0x0A};
        EXPECT_EQ(std::string(encoder.update(grid)), "\x1b[?2026h" + c.bytes + "\x1b[?2026l");
    }
}

// The cheapest way to the next changed cell: each case draws one cell to
// put the cursor somewhere, then one more, whose frame must be exactly
// these bytes. The rest of the screen is blank in grey on black.
TEST(ScreenEncoder, CursorMovesTheCheapestWay) {
    struct Case {
        const char* name;
        std::pair<int, int> first;
        std::pair<int, int> next;
        std::string bytes;
    };
    const Case cases[] = {
        {"next row after column 80", {5, 80}, {6, 1}, "\r\n"},
        {"two rows down after column 80", {5, 80}, {7, 1}, "\r\n\n"},
        {"to row 25 after row 24's end", {24, 80}, {25, 1}, "\r\n"},
        {"next row, same column", {5, 10}, {6, 11}, "\n"},
        {"next row, one column back", {5, 30}, {6, 30}, "\n\x1b[D"},
        {"back to the row's start", {5, 10}, {5, 1}, "\r"},
        {"up, same column", {10, 40}, {3, 41}, "\x1b[7A"},
        {"down many rows, same column", {2, 5}, {20, 6}, "\x1b[18B"},
        {"next row, short way in: the blanks are written again", {5, 80}, {6, 3}, "\r\n  "},
        {"next row, further in", {11, 80}, {12, 9}, "\r\n\x1b[8C"},
        {"same row, further on", {11, 10}, {11, 31}, "\x1b[20C"},
        {"far: a full position", {2, 5}, {20, 70}, "\x1b[20;70H"},
        {"home", {20, 70}, {1, 1}, "\x1b[H"},
    };
    for (const Case& c : cases) {
        ScreenGrid grid;
        ScreenEncoder encoder;
        Emulator vt(kRows, kColumns);
        vt.feed(encoder.update(grid));
        grid.at(c.first.first, c.first.second) = Cell{'a', 0x07};
        vt.feed(encoder.update(grid));
        grid.at(c.next.first, c.next.second) = Cell{'b', 0x07};
        const std::string frame(encoder.update(grid));
        EXPECT_EQ(frame, "\x1b[?2026h" + c.bytes + "b\x1b[?2026l") << c.name;
        vt.feed(frame);
        EXPECT_TRUE(vt.shows(grid)) << c.name;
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
                         [](const ::testing::TestParamInfo<FinalCase>& test) {
                             const FinalCase& c = test.param;
                             return std::to_string(c.columns) + "x" + std::to_string(c.rows) + "_after_" +
                                    std::to_string(c.linesBefore) + "_lines";
                         });

// The closing picture's shape: rows 1-21 drawn, with stretches of blanks in
// colour inside and at the end of rows; rows 22-25 empty, on black.
ScreenGrid closingShape() {
    ScreenGrid grid = patterned(1, 11);
    for (int row = 1; row <= 21; ++row) {
        for (int column = 40 + row; column <= kColumns; ++column) grid.at(row, column) = Cell{32, 0x1F};
        if (row % 3 == 0) {
            for (int column = 5; column <= 25; ++column) grid.at(row, column) = Cell{255, 0x40};
        }
    }
    for (int row = 22; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            grid.at(row, column) = Cell{static_cast<std::uint8_t>(column % 2 ? 32 : 0), 0x07};
        }
    }
    return grid;
}

struct Shell {
    int rows;
    int columns;
    int linesBefore;
    bool junkBelow;  // text on the lines below the shell's cursor
};

class ClosingPicture : public ::testing::TestWithParam<std::tuple<Shell, TerminalProfile>> {};

// Rows 1-21 in their colours, the empty rows from the cursor's down in the
// terminal's own: whether the terminal is taller than 25 rows, exactly 25
// with the shell at its top or bottom, shorter, or wider than 80 columns.
TEST_P(ClosingPicture, PaintsItsRowsAndLeavesTheRestToTheTerminal) {
    const auto [shell, profile] = GetParam();
    Emulator vt(shell.rows, shell.columns);
    for (int i = 0; i < shell.linesBefore; ++i) vt.feed("$ earlier output\r\n");
    if (shell.junkBelow) {
        vt.feed(
            "\x1b"
            "7");
        for (int row = vt.cursor().row + 2; row <= shell.rows; ++row) {
            vt.feed("\x1b[" + std::to_string(row) + "H" +
                    std::string(static_cast<std::size_t>(shell.columns - 5), 'j'));
        }
        vt.feed(
            "\x1b"
            "8");
    }
    const ScreenGrid grid = closingShape();
    ScreenEncoder encoder;
    encoder.setProfile(profile);
    encoder.update(grid);
    const std::string bytes(encoder.finalPicture(grid, CursorPosition{22, 1}, shell.columns));
    vt.feed(bytes);

    const int width = std::min(shell.columns, kColumns);
    const int top = shell.linesBefore + kRows > shell.rows ? shell.rows - kRows : shell.linesBefore;
    for (int row = 1; row <= kRows; ++row) {
        const int screenRow = top + row - 1;
        if (screenRow < 0) continue;  // scrolled off a short terminal
        if (row <= 21) {
            ASSERT_TRUE(vt.showsRow(screenRow, grid, row, width, profile.colours));
        }
        for (int column = row <= 21 ? kColumns : 0; column < shell.columns; ++column) {
            const VTermScreenCell cell = vt.cell(screenRow, column);
            ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << "row " << row << " column " << column + 1;
            if (row > 21) {
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << "row " << row << " column " << column + 1;
                ASSERT_TRUE(cell.chars[0] == 0 || cell.chars[0] == ' ')
                    << "row " << row << " column " << column + 1;
            }
        }
    }
    for (int row = 0; row < std::min(top, shell.linesBefore); ++row)
        EXPECT_EQ(vt.text(row), U"$ earlier output");
    EXPECT_EQ(vt.cursor().row, top + 21);
    EXPECT_EQ(vt.cursor().col, 0);
    vt.feed("$");
    const VTermScreenCell prompt = vt.cell(top + 21, 0);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&prompt.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&prompt.bg));

    const Codes codes = readCodes(bytes);
    for (const auto& params : codes.colours) EXPECT_TRUE(usesOnly(params, profile.colours));
    if (profile.erasesInBackground) {
        EXPECT_GT(codes.erasesInColour, 0);
    } else {
        EXPECT_EQ(codes.erasesInColour, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ClosingPicture,
    ::testing::Combine(::testing::Values(Shell{30, 80, 2, false}, Shell{25, 80, 0, false},
                                         Shell{25, 80, 40, false}, Shell{25, 80, 12, true},
                                         Shell{40, 100, 3, true}, Shell{25, 100, 40, false},
                                         Shell{20, 80, 1, false}),
                       ::testing::ValuesIn(kProfiles)),
    [](const ::testing::TestParamInfo<std::tuple<Shell, TerminalProfile>>& tested) {
        const Shell& shell = std::get<0>(tested.param);
        return std::to_string(shell.columns) + "x" + std::to_string(shell.rows) + "_after_" +
               std::to_string(shell.linesBefore) + "_lines" + (shell.junkBelow ? "_text_below_" : "_") +
               profileName({std::get<1>(tested.param), 0});
    });

// The hand-back reprint: the normal screen's content is unknown, so a full
// repaint is its floor, and it costs no more than one, in every profile.
TEST(ScreenEncoder, TheHandBackCostsNoMoreThanAFullRepaint) {
    const ModelReading reading =
        readModel({typed('x'), pressed(Key::Backspace), pressed(Key::Backspace), typed('`')});
    ASSERT_TRUE(reading.ended);
    const std::pair<const char*, ScreenGrid> pictures[] = {{"the closing picture", reading.last},
                                                           {"its shape", closingShape()}};
    for (const TerminalProfile& profile : kProfiles) {
        for (const auto& [name, grid] : pictures) {
            ScreenEncoder encoder;
            encoder.setProfile(profile);
            const std::size_t full = encoder.update(grid).size();
            encoder.update(patterned(3, 7));  // frames drawn before the run ended
            const std::size_t handBack = encoder.finalPicture(grid, reading.endCursor, kColumns).size();
            EXPECT_LE(handBack, full) << name << ", " << profileName({profile, 0});
        }
    }
}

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

// In a window larger than the grid nothing is painted outside it: the
// margin to the right of every row and the rows below row 25 keep the
// terminal's own colours through full repaints and diffs, whatever blanks
// in colour end the grid's rows or fill its last ones. The margin is marked
// after the first frame, so a cell there written or erased since shows.
TEST(ScreenEncoder, NothingIsPaintedOutsideTheGridInALargerWindow) {
    struct Window {
        int rows;
        int columns;
    };
    for (const Window window : {Window{30, 100}, Window{25, 100}, Window{30, 80}}) {
        SCOPED_TRACE(std::to_string(window.columns) + "x" + std::to_string(window.rows));
        Emulator vt(window.rows, window.columns);
        ScreenEncoder encoder;
        encoder.setWindow(window.rows, window.columns);
        ScreenGrid grid = closingShape();
        for (int column = 1; column <= kColumns; ++column) grid.at(kRows, column) = Cell{32, 0x40};
        vt.feed(encoder.update(grid));
        ASSERT_TRUE(vt.shows(grid));
        auto outside = [&](int row, int column) { return row >= kRows || column >= kColumns; };
        for (int row = 0; row < window.rows; ++row) {
            for (int column = 0; column < window.columns; ++column) {
                if (!outside(row, column)) continue;
                const VTermScreenCell cell = vt.cell(row, column);
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
                    << "row " << row + 1 << " column " << column + 1;
            }
        }
        // A mark in every cell outside the grid, the cursor and pen kept.
        vt.feed(
            "\x1b"
            "7\x1b[0m");
        for (int row = 0; row < window.rows; ++row) {
            const int from = row < kRows ? kColumns : 0;
            if (from >= window.columns) continue;
            vt.feed("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(from + 1) + "H" +
                    std::string(static_cast<std::size_t>(window.columns - from), 'm'));
        }
        vt.feed(
            "\x1b"
            "8");
        // Then diffs: rows' tails, whole rows and the last rows blanked in
        // colour, and random edits.
        std::mt19937 random(12);
        int erases = 0;
        for (int frame = 0; frame < 40; ++frame) {
            const auto attr = static_cast<std::uint8_t>(random() & 0x7F);
            const int row = 1 + static_cast<int>(random() % kRows);
            const int from = 1 + static_cast<int>(random() % kColumns);
            switch (frame % 4) {
                case 0:  // a row's tail
                    for (int c = from; c <= kColumns; ++c) grid.at(row, c) = Cell{32, attr};
                    break;
                case 1:  // the screen from a row down
                    for (int r = row; r <= kRows; ++r) {
                        for (int c = 1; c <= kColumns; ++c) grid.at(r, c) = Cell{32, attr};
                    }
                    break;
                case 2:  // a run inside a row
                    for (int c = from; c <= std::min(kColumns, from + 30); ++c)
                        grid.at(row, c) = Cell{255, attr};
                    break;
                default:
                    for (int e = 0; e < 60; ++e) {
                        grid.at(1 + static_cast<int>(random() % kRows),
                                1 + static_cast<int>(random() % kColumns)) =
                            Cell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
                    }
                    break;
            }
            const std::string diff(encoder.update(grid));
            erases += readCodes(diff).erasesInColour;
            vt.feed(diff);
            ASSERT_TRUE(vt.shows(grid)) << "frame " << frame;
            for (int r = 0; r < window.rows; ++r) {
                for (int c = 0; c < window.columns; ++c) {
                    if (!outside(r, c)) continue;
                    const VTermScreenCell cell = vt.cell(r, c);
                    ASSERT_EQ(cell.chars[0], U'm')
                        << "frame " << frame << ": row " << r + 1 << " column " << c + 1;
                    ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
                        << "frame " << frame << ": row " << r + 1 << " column " << c + 1;
                }
            }
        }
        EXPECT_GT(erases, 20);  // blanks are still erased, within the grid
    }
}

}  // namespace
}  // namespace zelva
