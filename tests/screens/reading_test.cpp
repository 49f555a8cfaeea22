// The real screens and pages, read through the reader flow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless_platform.hpp"
#include "issue/built_in_issue.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"
#include "tests/support/recording_platform.hpp"

namespace zelva {
namespace {

using testing::rowText;

// Built once and shared: each Reading runs a new flow over it.
const ReaderScreens kScreens = builtInReaderScreens();

using testing::RecordingPlatform;

// Runs a whole reading in its constructor: it queues the keys, then lets the flow run until it
// returns or the input is used up. The platform stands before the console because members are
// built in order of declaration and the console is made from it. A status still at -1 means that
// the flow did not return.
struct Reading {
    RecordingPlatform platform;
    TextConsole console{platform};
    int status = -1;

    explicit Reading(const std::vector<KeyEvent>& keys) {
        for (const KeyEvent& key : keys) platform.queue(key);
        try {
            status = ReaderFlow(console, kScreens).run();
        } catch (const HeadlessPlatform::NoMoreInput&) {
        }
    }
};

// Makes page + 1 keys. One screen is recorded for each key taken, so index 0 is the title and
// index n is page n: toPage(3) gives a space, Enter, Enter and 'x', and the 'x' records page 3 as
// screens[3].
std::vector<KeyEvent> toPage(int page) {
    std::vector<KeyEvent> keys{typed(' ')};  // ends the title wait
    for (int i = 1; i < page; ++i) keys.push_back(pressed(Key::Enter));
    keys.push_back(typed('x'));  // taken on the page itself: records it
    return keys;
}

std::string body(const IssuePage& page, int line) {
    const std::vector<Step> steps(page.body.begin(), page.body.end());
    return std::string(steps[static_cast<std::size_t>(1 + line)].text);
}

TEST(ReadingTest, PageFieldsShowTheNumberAndTheIssue) {
    struct Case {
        int page;
        std::string field;  // row 3, columns 46-57
    };
    // The number stands at the left of a three-cell field and shade glyphs fill the rest: 1 leaves
    // two of them, 12 and 54 leave one.
    for (const Case& c : {Case{1, "[1\xB0\xB0] \xB0\xB0[03]"}, Case{12, "[12\xB0] \xB0\xB0[03]"},
                          Case{54, "[54\xB0] \xB0\xB0[03]"}}) {
        Reading reading(toPage(c.page));
        const ScreenGrid& screen = reading.platform.screens.back();
        EXPECT_EQ(rowText(screen, 3).substr(45, 12), c.field) << "page " << c.page;
        // Column 47 holds the first digit, written in 2 where the frame had 10; the bracket in
        // column 46 keeps the frame's colour.
        EXPECT_EQ(screen.at(3, 47).attr, 2) << "page " << c.page;
        EXPECT_EQ(screen.at(3, 46).attr, 10) << "page " << c.page;
        // When the keys run out, the cursor rests on the frame's legend row, not below the body.
        EXPECT_EQ(reading.console.row(), 4);
        EXPECT_EQ(reading.console.column(), 1);
    }
}

TEST(ReadingTest, PagesShowTheirLinesUnderTheFrame) {
    // 18 one-row lines fill rows 5 to 22; pages 28 and 29 take 19 rows and
    // fit; pages 26 and 31 take 20, scroll by one and lose line 1 under the frame.
    for (int page : {3, 26, 28, 29, 31}) {
        const IssuePage& issuePage = kBuiltInIssue.pages[static_cast<std::size_t>(page - 1)];
        Reading reading(toPage(page));
        const ScreenGrid& screen = reading.platform.screens.back();
        std::vector<std::string> lines;
        for (int i = 1; i <= 18; ++i) lines.push_back(body(issuePage, i));
        const bool scrolls = page == 26 || page == 31;
        int row = 5;
        for (std::size_t i = scrolls ? 1 : 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Rounds up to whole rows: 80 bytes take one row, 81 take two. An empty line would
            // come to 0 but still uses a row, hence the minimum of 1.
            const int rows = std::max<int>(1, static_cast<int>((line.size() + 79) / 80));
            std::string shown;
            for (int r = 0; r < rows; ++r) shown += rowText(screen, row + r);
            // The rows of a wrapped line are joined before the comparison, which stops at the
            // line's own length because rowText goes on to column 80.
            EXPECT_EQ(shown.substr(0, line.size()), line) << "page " << page << " line " << i + 1;
            row += rows;
        }
        EXPECT_EQ(row, page == 3 ? 23 : 24) << "page " << page;
        if (scrolls || page == 3) {
            EXPECT_EQ(rowText(screen, 24), std::string(80, ' ')) << "page " << page;
        }
        for (int column = 1; column <= kColumns; ++column) {
            ASSERT_EQ(screen.at(5, column).attr, 2) << "page " << page;
        }
    }
}

TEST(ReadingTest, ABackQuoteClearsEverythingBeforeTheClosingPicture) {
    Reading reading({typed(' '), pressed(Key::Enter), typed('`')});
    EXPECT_EQ(reading.status, 0);
    ASSERT_TRUE(reading.platform.ended);
    const ScreenGrid& screen = reading.platform.shown;
    // The closing picture prints on rows 1 to 21 only, so the blanks from row 22 down come from
    // clearing. Attribute 2 on row 25 shows that this was done in green on black.
    for (int row = 22; row <= 25; ++row) {
        EXPECT_EQ(rowText(screen, row), std::string(80, ' ')) << row;
    }
    for (int column = 1; column <= kColumns; ++column) {
        EXPECT_EQ(screen.at(25, column).attr, 2);
    }
    EXPECT_EQ(reading.platform.endCursor, (CursorPosition{22, 1}));
    // Nothing of the page or its frame is left: row 4 held the key legend.
    EXPECT_EQ(rowText(screen, 4).find("EntEr"), std::string::npos);
}

TEST(ReadingTest, TheWholeIssueForwardsThenTheFinalPageAndTheEnd) {
    std::vector<KeyEvent> keys = toPage(54);
    keys.back() = pressed(Key::Enter);  // from page 54 to the final page
    keys.push_back(pressed(Key::Up));   // ignored there
    keys.push_back(pressed(Key::Enter));
    Reading reading(keys);
    EXPECT_EQ(reading.status, 0);
    // toPage(54) makes 55 keys and two more follow, with one screen for each. Index 54 is page 54;
    // 55 and 56 are both the final page, as Up doesn't leave it.
    ASSERT_EQ(reading.platform.screens.size(), 57u);
    const ScreenGrid& finalPage = reading.platform.screens[55];
    const IssuePage& last = kBuiltInIssue.pages.back();
    for (int i = 1; i <= 13; ++i) {
        EXPECT_EQ(rowText(finalPage, 4 + i).substr(0, body(last, i).size()), body(last, i))
            << "final line " << i;
    }
    // The final page shows no number: the frame's three shades stay, while the issue is still
    // filled in.
    EXPECT_EQ(rowText(finalPage, 3).substr(45, 12), "[\xB0\xB0\xB0] \xB0\xB0[03]");
    EXPECT_EQ(reading.platform.endCursor, (CursorPosition{22, 1}));
}

TEST(ReadingTest, BackwardsLooksTheSameAsForwards) {
    std::vector<KeyEvent> keys = toPage(31);
    keys.back() = pressed(Key::Enter);     // to 32
    keys.push_back(pressed(Key::Escape));  // back to 31
    keys.push_back(typed('x'));
    Reading reading(keys);
    const auto& screens = reading.platform.screens;
    // Index 32 is page 32, where Escape is taken, and 33 is page 31 again, so at least 34 screens
    // are needed.
    ASSERT_GE(screens.size(), 34u);
    EXPECT_EQ(screens[31], screens[33]);  // page 31, forwards and backwards
}

}  // namespace
}  // namespace zelva
