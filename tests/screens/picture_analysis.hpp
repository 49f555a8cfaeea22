#pragma once
// Recounts a picture from its built script: where every cell lands, in which
// colour pair (as given to SetColour), how each row ends, and how many colour
// changes stand before its cells.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"
#include "script/player.hpp"

namespace zelva::testing {

using Pair = std::pair<int, int>;  // foreground, background as given

struct PictureCell {
    int row, column;
    unsigned char glyph;
    Pair pair;
};

enum class RowEnd { Fill, Line, RunThenLine, Open };

struct PictureRow {
    int cells = 0;
    int colourChanges = 0;
    int lastColumn = 0;
    RowEnd end = RowEnd::Open;
};

struct Picture {
    std::map<StepKind, int> stepCounts;
    int oneBytePrints = 0;
    int emptyLines = 0;
    int otherPrints = 0;  // prints of more than one byte
    std::vector<PictureCell> cells;
    std::map<int, PictureRow> rows;
    std::map<Pair, int> glyphCellsByPair;
    std::map<unsigned char, int> glyphCounts;
    int blanks = 0;
    int redundantColours = 0;  // SetColour steps that set the pair already in force
    int backgroundGiven[16] = {};
    const PictureCell* cellAt(int row, int column) const {
        for (const PictureCell& c : cells) {
            if (c.row == row && c.column == column) return &c;
        }
        return nullptr;
    }
    // The glyphs of a row's cells from `from` to `to`, as text.
    std::string text(int row, int from, int to) const {
        std::string out;
        for (int column = from; column <= to; ++column) {
            const PictureCell* c = cellAt(row, column);
            out.push_back(c ? static_cast<char>(c->glyph) : '\0');
        }
        return out;
    }
};

// Plays the script one step at a time on a fresh console, noting where each
// print lands.
inline Picture analyse(const ScreenScript& script) {
    Picture picture;
    HeadlessPlatform platform;
    TextConsole console(platform);
    std::optional<Pair> inForce;
    int pendingChanges = 0;
    const PictureCell* previous = nullptr;
    for (const Step& step : script) {
        ++picture.stepCounts[step.kind];
        if (step.kind == StepKind::SetColour) {
            const Pair next{step.first.value_or(inForce ? inForce->first : 7),
                            step.second.value_or(inForce ? inForce->second : 0)};
            if (inForce && *inForce == next) ++picture.redundantColours;
            if (step.second) ++picture.backgroundGiven[*step.second & 15];
            inForce = next;
            ++pendingChanges;
        }
        const bool print = step.kind == StepKind::PrintRun || step.kind == StepKind::PrintLine;
        if (print && step.text.size() == 1) {
            ++picture.oneBytePrints;
            const bool wraps = console.column() == TextConsole::kPendingWrap;
            PictureCell cell{wraps ? console.row() + 1 : console.row(), wraps ? 1 : console.column(),
                             static_cast<unsigned char>(step.text[0]), inForce.value_or(Pair{7, 0})};
            picture.cells.push_back(cell);
            PictureRow& row = picture.rows[cell.row];
            ++row.cells;
            row.colourChanges += pendingChanges;
            pendingChanges = 0;
            row.lastColumn = cell.column;
            row.end = step.kind == StepKind::PrintLine ? RowEnd::Line
                      : cell.column == kColumns        ? RowEnd::Fill
                                                       : RowEnd::Open;
            if (cell.glyph == 32) {
                ++picture.blanks;
            } else {
                ++picture.glyphCellsByPair[cell.pair];
                ++picture.glyphCounts[cell.glyph];
            }
            previous = &picture.cells.back();
        } else if (print && step.text.empty()) {
            ++picture.emptyLines;
            if (previous && picture.rows[previous->row].end == RowEnd::Open) {
                picture.rows[previous->row].end = RowEnd::RunThenLine;
            }
        } else if (print) {
            ++picture.otherPrints;
        }
        playStep(step, console);
    }
    return picture;
}

// The analysis of a built-in picture, made once per test program.
inline const Picture& analysed(const ScreenScript& script) {
    static std::map<const char*, Picture> done;
    auto found = done.find(script.bytes.data());
    if (found == done.end()) found = done.emplace(script.bytes.data(), analyse(script)).first;
    return found->second;
}

// The stored form of a picture: how many steps of each kind, and the
// set-up colours (foreground, background) that follow its ClearScreen.
struct StoredForm {
    std::size_t steps;
    int setColours, printRuns, printLines, emptyLines;
    std::vector<Pair> setup;
};

inline void expectStoredForm(const ScreenScript& script, const StoredForm& want) {
    const Picture& p = analysed(script);
    const std::vector<Step> steps(script.begin(), script.end());
    EXPECT_EQ(steps.size(), want.steps);
    EXPECT_EQ(p.stepCounts.at(StepKind::ClearScreen), 1);
    EXPECT_EQ(p.stepCounts.at(StepKind::SetColour), want.setColours);
    EXPECT_EQ(p.stepCounts.at(StepKind::PrintRun), want.printRuns);
    EXPECT_EQ(p.stepCounts.at(StepKind::PrintLine), want.printLines);
    EXPECT_EQ(p.stepCounts.count(StepKind::MoveCursor), 0u);
    EXPECT_EQ(p.emptyLines, want.emptyLines);
    EXPECT_EQ(p.otherPrints, 0);
    EXPECT_EQ(p.redundantColours, 0);
    ASSERT_GT(steps.size(), want.setup.size());
    EXPECT_EQ(steps[0].kind, StepKind::ClearScreen);  // no colour before the clear
    for (std::size_t i = 0; i < want.setup.size(); ++i) {
        const Step& step = steps[i + 1];
        EXPECT_EQ(step.kind, StepKind::SetColour) << "set-up step " << i + 1;
        EXPECT_EQ(step.first, want.setup[i].first) << "set-up step " << i + 1;
        EXPECT_EQ(step.second, want.setup[i].second) << "set-up step " << i + 1;
    }
    // Inside the picture no two colour steps follow one another, and every
    // one gives both colours.
    for (std::size_t i = want.setup.size() + 1; i + 1 < steps.size(); ++i) {
        EXPECT_FALSE(steps[i].kind == StepKind::SetColour && steps[i + 1].kind == StepKind::SetColour)
            << "steps " << i << " and " << i + 1;
    }
    for (const Step& step : steps) {
        if (step.kind == StepKind::SetColour) {
            EXPECT_TRUE(step.first && step.second);
        }
    }
}

// The picture's art glyphs come exactly `art` times each; every other glyph
// is printable ASCII.
inline void expectRepertoire(const Picture& p, const std::map<unsigned char, int>& art) {
    for (const auto& [glyph, count] : p.glyphCounts) {
        if (art.count(glyph)) {
            EXPECT_EQ(count, art.at(glyph)) << "glyph " << +glyph;
        } else {
            EXPECT_TRUE(glyph > 32 && glyph < 127) << "glyph " << +glyph << " is not in the repertoire";
        }
    }
    for (const auto& [glyph, count] : art) {
        EXPECT_TRUE(p.glyphCounts.count(glyph)) << "glyph " << +glyph << " missing";
    }
}

// After a picture: the print position on row 22, column 1, the colours it
// left, and rows 22-25 still blank in `blankAttr` from the clearing.
inline void expectEndsOnRowTwentyTwo(const TextConsole& console, int foreground, int background,
                                     std::uint8_t blankAttr) {
    EXPECT_EQ(console.row(), 22);
    EXPECT_EQ(console.column(), 1);
    EXPECT_EQ(console.foreground(), foreground);
    EXPECT_EQ(console.background(), background);
    for (int row = 22; row <= 25; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            EXPECT_EQ(console.grid().at(row, column), (Cell{32, blankAttr})) << row << "," << column;
        }
    }
}

}  // namespace zelva::testing
