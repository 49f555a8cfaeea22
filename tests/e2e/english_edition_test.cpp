// zelva03-en read through on a pseudo-terminal: the same reader over the
// English pages, screen for screen the console model's reading of them.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/model_reading.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

TEST(EnglishEdition, ReadsTheTitleAPageTheFinalPageAndTheClosing) {
    // The editions differ on every page with words; were the wrong pages
    // linked in, page 7 could not match.
    ASSERT_FALSE(modelPage(7, kEnglishIssue).cells == modelPage(7, kBuiltInIssue).cells)
        << "page 7 of zelva03-en is the Spanish page";
    const ModelReading reading = readModel({typed('x'), pressed(Key::Enter)}, 55, kEnglishIssue);
    ASSERT_TRUE(reading.ended);  // the closing picture, after the final page

    Options options;
    options.program = kEnglishProgram;
    PtyRun run(options);
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(7));
    ASSERT_TRUE(run.waitShows(modelPage(7, kEnglishIssue)));
    run.send(std::string(55 - 7, '\r'));
    ASSERT_TRUE(run.waitShows(modelPage(55, kEnglishIssue)));
    run.send("\r");  // Enter on the final page ends the run through the closing
    ASSERT_TRUE(exitedWith(run.waitExit(), 0));
    expectModesLeft(run.output());
    // The closing picture stays on the normal screen above the cursor's
    // row 22; the rows from there on are the shell's.
    EXPECT_EQ(run.vt().cursor().row, 21);
    for (int row = 0; row < 21; ++row) EXPECT_TRUE(run.vt().showsRow(row, reading.last, row + 1));
}

}  // namespace
}  // namespace zelva::e2e
