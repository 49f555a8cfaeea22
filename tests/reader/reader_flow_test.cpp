#include "reader/reader_flow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless_platform.hpp"
#include "tests/support/recording_platform.hpp"

namespace zelva {
namespace {

using testing::rowText;

// Small stand-ins for the real screens: each marks the screen so a test can
// tell what is on show.
constexpr Step kTitleSteps[] = {Step::clear(), Step::colour(7, 0), Step::colour(1, 0), Step::line("TITLE"),
                                Step::colour(10, 0)};
constexpr auto kTitle = packed<kTitleSteps>();
constexpr Step kFrameSteps[] = {Step::move(1, 1),        Step::colour(10, 0),         Step::line("FRAME"),
                                Step::move(3, 46),       Step::run("[\xB0\xB0\xB0]"), Step::move(3, 54),
                                Step::run("[\xB0\xB0]"), Step::move(4, 80),           Step::line("-"),
                                Step::colour(2)};
constexpr auto kFrame = packed<kFrameSteps>();
constexpr Step kClosingSteps[] = {Step::clear(), Step::colour(7, 0), Step::line("CLOSING"),
                                  Step::colour(2, 0)};
constexpr auto kClosing = packed<kClosingSteps>();

constexpr Step kPage1Steps[] = {Step::clear(), Step::move(5, 1), Step::line("page 1")};
constexpr auto kPage1 = packed<kPage1Steps>();
constexpr Step kPage2Steps[] = {Step::clear(), Step::move(5, 1), Step::line("page 2")};
constexpr auto kPage2 = packed<kPage2Steps>();
constexpr Step kPage3Steps[] = {Step::clear(), Step::move(5, 1), Step::line("page 3")};
constexpr auto kPage3 = packed<kPage3Steps>();
constexpr Step kFinalSteps[] = {Step::clear(), Step::move(5, 1), Step::line("final")};
constexpr auto kFinal = packed<kFinalSteps>();
constexpr Step kBadPageSteps[] = {Step::clear(), Step::move(5, 1), Step::line("bad"), Step::colour(40, 0)};
constexpr auto kBadPage = packed<kBadPageSteps>();

// The last entry has an empty number, which makes it the final page; numbered pages come before
// it.
constexpr IssuePage kPages[] = {
    {{kPage1, 0x101}, "1"}, {{kPage2, 0x102}, "2"}, {{kPage3, 0x103}, "3"}, {{kFinal, 0x104}, {}}};

ReaderScreens fixtureScreens() {
    return {{kTitle, 1}, {kFrame, 2}, {kClosing, 3}, {kPages}, "03", 16};
}

using testing::RecordingPlatform;

// Row 5 of each screen a key was taken on: which page it was.
std::vector<std::string> pagesSeen(const RecordingPlatform& platform) {
    // One entry for each key taken, so a list of expected pages is as long as the list of keys
    // that were used.
    std::vector<std::string> out;
    for (const ScreenGrid& grid : platform.screens) {
        std::string text = rowText(grid, rowText(grid, 1).starts_with("TITLE") ? 1 : 5);
        // The search starts at index 5 to pass over the space inside "page 1": it stops at index 6
        // there, and at index 5 after "TITLE" or "final", which cuts off the blank rest of the
        // row.
        out.push_back(text.substr(0, text.find(' ', 5)));
    }
    return out;
}

// The status stays -1 when the run did not return, so it cannot be mistaken for the 0 or 1 of a
// finished run.
struct RunResult {
    int status = -1;
    bool waiting = false;  // the run was still waiting for a key when they ran out
};

// The flow lives only inside this call. Tests that look at trapState() afterwards build their own
// ReaderFlow instead.
RunResult runWith(TextConsole& console, const ReaderScreens& screens) {
    ReaderFlow flow(console, screens);
    RunResult run;
    try {
        run.status = flow.run();
    } catch (const HeadlessPlatform::NoMoreInput&) {
        // Running out of keys is the normal end for a test that leaves the reader on a page, not a
        // failure.
        run.waiting = true;
    }
    return run;
}

const KeyEvent kEnter = pressed(Key::Enter);
const KeyEvent kEsc = pressed(Key::Escape);
const KeyEvent kQuit = typed('`');

// Each case pairs its keys with the screens they were taken on. The page that the last key leads
// to is not in the list, since no key was taken there: in the first case the closing Enter goes on
// to page 2 unseen.
TEST(ReaderFlowTest, NavigatesTheChainWithItsThreeKeys) {
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        std::vector<std::string> seen;  // what was on show as each key was taken
        bool ends;                      // reaches the closing picture
    };
    const Case cases[] = {
        {"Esc on page 1 is ignored", {typed('x'), kEsc, kEnter}, {"TITLE", "page 1", "page 1"}, false},
        {"forward and back",
         {kEnter, kEnter, kEnter, kEsc, kEsc, kEsc},
         {"TITLE", "page 1", "page 2", "page 3", "page 2", "page 1"},
         false},
        {"back-quote on the title only ends the wait", {kQuit, kEnter}, {"TITLE", "page 1"}, false},
        {"back-quote on a page quits", {kEnter, kEnter, kQuit}, {"TITLE", "page 1", "page 2"}, true},
        {"other keys are ignored",
         {kEnter, pressed(Key::Up), pressed(Key::F1), withModifiers(kAlt, 'x'), typed('a'),
          pressed(Key::Up, kCtrl), kEnter},
         {"TITLE", "page 1", "page 1", "page 1", "page 1", "page 1", "page 1"},
         false},
        {"the last numbered page leads to the final page, Enter there ends",
         {kEnter, kEnter, kEnter, kEnter, kEnter},
         {"TITLE", "page 1", "page 2", "page 3", "final"},
         true},
        {"Esc on the final page goes back, back-quote there ends",
         {kEnter, kEnter, kEnter, kEnter, kEsc, kEnter, typed('z'), kQuit},
         {"TITLE", "page 1", "page 2", "page 3", "final", "page 3", "final", "final"},
         true},
    };
    for (const Case& c : cases) {
        // A new platform and console for each case, so no keys or recorded screens carry over.
        RecordingPlatform platform;
        TextConsole console(platform);
        for (const KeyEvent& key : c.keys) platform.queue(key);
        const ReaderScreens screens = fixtureScreens();
        const RunResult run = runWith(console, screens);
        EXPECT_EQ(pagesSeen(platform), c.seen) << c.name;
        // A case that does not end must still be waiting for a key, which also shows that it did
        // not quit early.
        EXPECT_EQ(run.waiting, !c.ends) << c.name;
        if (c.ends) {
            EXPECT_EQ(run.status, 0) << c.name;
            EXPECT_TRUE(platform.ended) << c.name;
            EXPECT_EQ(rowText(platform.shown, 1).substr(0, 7), "CLOSING") << c.name;
        }
    }
}

// The first page counts from 1, and 4 is the final page of this issue. Values outside 1 to 4, here
// 0, 5 and -7, lead to page 1.
TEST(ReaderFlowTest, AFirstPageIsWhereTheTitlesKeyLeads) {
    struct Case {
        int firstPage;
        std::vector<KeyEvent> keys;
        std::vector<std::string> seen;
    };
    // In the first case Enter leaves the title for page 3, two Escs go back to page 1, and the
    // third is taken there. Going back from a later start thus reaches pages that were not shown
    // before.
    const Case cases[] = {
        {3, {kEnter, kEsc, kEsc, kEsc}, {"TITLE", "page 3", "page 2", "page 1"}},
        {2, {kQuit, kEnter}, {"TITLE", "page 2"}},  // the title's back-quote still only ends its wait
        {4, {kEnter, kEsc, kEnter}, {"TITLE", "final", "page 3"}},
        {1, {kEnter, kEnter}, {"TITLE", "page 1"}},
        {0, {kEnter, kEnter}, {"TITLE", "page 1"}},
        {5, {kEnter, kEnter}, {"TITLE", "page 1"}},
        {-7, {kEnter, kEnter}, {"TITLE", "page 1"}},
    };
    for (const Case& c : cases) {
        RecordingPlatform platform;
        TextConsole console(platform);
        for (const KeyEvent& key : c.keys) platform.queue(key);
        ReaderScreens screens = fixtureScreens();
        screens.firstPage = c.firstPage;
        ReaderFlow flow(console, screens);
        EXPECT_THROW(flow.run(), HeadlessPlatform::NoMoreInput) << c.firstPage;
        EXPECT_EQ(pagesSeen(platform), c.seen) << c.firstPage;
    }
}

// The five recorded screens are the title, pages 1 to 3 and the final page, so index 1 is page 1
// and index 4 the final page.
TEST(ReaderFlowTest, PagesCarryTheFrameAndTheirFields) {
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue({kEnter, kEnter, kEnter, kEnter, kEnter});
    const ReaderScreens screens = fixtureScreens();
    runWith(console, screens);
    ASSERT_EQ(platform.screens.size(), 5u);
    // Offset 45 is column 46, so the 12 characters run from the first bracket to the last in
    // column 57. The number is set at the left of its field and leaves the shade cells it does not
    // cover.
    EXPECT_EQ(rowText(platform.screens[1], 3).substr(45, 12), "[1\xB0\xB0]   [03]");
    EXPECT_EQ(rowText(platform.screens[3], 3).substr(45, 12), "[3\xB0\xB0]   [03]");
    // The final page has no number: its field keeps the shade cells.
    EXPECT_EQ(rowText(platform.screens[4], 3).substr(45, 12), "[\xB0\xB0\xB0]   [03]");
    // Page text in green on black, field texts in the frame's closing colours.
    EXPECT_EQ(platform.screens[1].at(5, 1).attr, 2);
    EXPECT_EQ(platform.screens[1].at(3, 47).attr, 2);
    // The bracket keeps the frame's own colour 10, while the digit beside it has 2.
    EXPECT_EQ(platform.screens[1].at(3, 46).attr, 10);
}

// The second Enter leaves the reader waiting on page 2, and the console still holds the state of
// that wait after the run has stopped. The page's script prints on row 5, so the position on row 4
// has to be set after the page is drawn.
TEST(ReaderFlowTest, WaitsOnAPageAtRowFourColumnOneInGreenOnBlack) {
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue({kEnter, kEnter});
    const ReaderScreens screens = fixtureScreens();
    runWith(console, screens);
    EXPECT_EQ(console.row(), 4);
    EXPECT_EQ(console.column(), 1);
    EXPECT_EQ(console.foreground(), 2);
    EXPECT_EQ(console.background(), 0);
}

TEST(ReaderFlowTest, APageReachedBackwardsLooksTheSameAsForwards) {
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue({kEnter, kEnter, kEnter, kEsc, kEsc});
    const ReaderScreens screens = fixtureScreens();
    runWith(console, screens);
    ASSERT_EQ(platform.screens.size(), 5u);
    // Compares whole grids, so leftovers of page 3 or a difference in the frame would show as well
    // as a wrong text.
    EXPECT_EQ(platform.screens[2], platform.screens[4]);  // page 2, forwards then backwards
}

// The first Enter belongs to the title. The other three keys fall on page 1, where Esc has no page
// to go back to.
TEST(ReaderFlowTest, IgnoredKeysDrawNothing) {
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue({kEnter, pressed(Key::PageDown), typed('q'), kEsc});
    const ReaderScreens screens = fixtureScreens();
    runWith(console, screens);
    // One showing for the title and one for page 1; none for the three keys on page 1.
    EXPECT_EQ(platform.presents, 2);
}

// The second Enter leads to the failing page. The trap catches the failure and the run still ends
// with status 0, as after a normal quit; only the trap's state tells the two apart.
TEST(ReaderFlowTest, AFailureOnAPageGoesToTheClosingPicture) {
    static constexpr IssuePage pages[] = {
        {{kPage1, 0x101}, "1"}, {{kBadPage, 0x102}, "2"}, {{kFinal, 0x103}, {}}};
    ReaderScreens screens = fixtureScreens();
    screens.issue = {pages};
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue({kEnter, kEnter});
    ReaderFlow flow(console, screens);
    EXPECT_EQ(flow.run(), 0);
    EXPECT_EQ(flow.trapState(), ErrorTrap::State::Handling);
    EXPECT_TRUE(platform.ended);
    EXPECT_EQ(rowText(platform.shown, 1).substr(0, 7), "CLOSING");
    EXPECT_EQ(rowText(platform.shown, 5).substr(0, 3), "   ");  // the bad page is gone
}

// A closing picture that beeps (so each playing can be counted) and then fails.
constexpr Step kFailingClosingSteps[] = {Step::clear(), Step::run("\a"), Step::line("CLOSING"),
                                         Step::move(0, 1)};
constexpr auto kFailingClosing = packed<kFailingClosingSteps>();

// The bad first page uses up the trap and leads to the closing picture. The failure there finds no
// trap left, so the run ends with the report and status 1.
TEST(ReaderFlowTest, AFailureInTheClosingAfterATrapEndsWithTheFatalReport) {
    static constexpr IssuePage pages[] = {{{kBadPage, 0x101}, "1"}, {{kFinal, 0x102}, {}}};
    ReaderScreens screens = fixtureScreens();
    screens.issue = {pages};
    // The 3 comes back as address 0003 in the expected report, which shows that the closing
    // picture's failure is reported and not that of the page, whose script has 0x101.
    screens.closing = {kFailingClosing, 3};
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue(kEnter);
    platform.keysWhileWaiting.push_back(kEnter);  // the key the report waits for
    ReaderFlow flow(console, screens);
    EXPECT_EQ(flow.run(), 1);
    EXPECT_EQ(platform.beeps, 1);  // played once: the trap had already fired
    // 84 characters: the report wraps at column 80.
    EXPECT_EQ(rowText(platform.shown, 3),
              "Illegal function call in line No line number in module ZELVA-03 at address 0003:");
    EXPECT_EQ(rowText(platform.shown, 4).substr(0, 5), "0003 ");
    EXPECT_TRUE(platform.ended);
}

// Here no page has failed, so the trap is still armed when the closing picture fails. That first
// failure fires it and plays the picture again; the second ends the run.
TEST(ReaderFlowTest, AFailureInTheClosingReachedByBackQuoteReplaysItOnce) {
    ReaderScreens screens = fixtureScreens();
    screens.closing = {kFailingClosing, 3};
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue({kEnter, kQuit});
    platform.keysWhileWaiting.push_back(kEnter);
    ReaderFlow flow(console, screens);
    EXPECT_EQ(flow.run(), 1);
    EXPECT_EQ(platform.beeps, 2);  // trapped once, so played twice, then the report
    EXPECT_EQ(flow.trapState(), ErrorTrap::State::Handling);
}

TEST(ReaderFlowTest, RunningOutOfStackIsNeverTrapped) {
    ReaderScreens screens = fixtureScreens();
    // A limit of 0 leaves no room for even one call, so the run fails without needing a faulty
    // screen.
    screens.callLimit = 0;
    RecordingPlatform platform;
    TextConsole console(platform);
    platform.queue(kEnter);
    platform.keysWhileWaiting.push_back(kEnter);
    ReaderFlow flow(console, screens);
    EXPECT_EQ(flow.run(), 1);
    // Still armed: the trap was ready but was passed over, unlike in the tests above, where it
    // ends in Handling.
    EXPECT_EQ(flow.trapState(), ErrorTrap::State::Armed);
    EXPECT_NE(rowText(platform.shown, 1).substr(0, 7), "CLOSING");
    bool found = false;
    // Searches all rows, so the test does not depend on where the report starts.
    for (int row = 1; row <= kRows; ++row)
        found = found || rowText(platform.shown, row).starts_with("Out of stack space in ");
    EXPECT_TRUE(found);
}

// The limit is 2. A return too many must fail without taking the count below 0; the calls after it
// show that two still fit and the third overflows.
TEST(CallStackTest, ReturnWithoutACallFailsWithCodeThree) {
    CallStack calls(2);
    calls.call();
    calls.ret();
    try {
        calls.ret();
        // Reached only if the return above did not throw.
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code(), kReturnWithoutCall);
    }
    EXPECT_EQ(calls.pending(), 0);
    calls.call();
    calls.call();
    EXPECT_THROW(calls.call(), StackOverflow);
}

// Firing succeeds only from the armed state. The early attempt is refused without spoiling the
// arming that follows, and the one success leaves the trap in Handling, where a second attempt is
// refused.
TEST(ErrorTrapTest, FiresOnceAndNeverRearms) {
    ErrorTrap trap;
    EXPECT_FALSE(trap.fire());  // not armed yet
    trap.arm();
    EXPECT_TRUE(trap.fire());
    EXPECT_EQ(trap.state(), ErrorTrap::State::Handling);
    EXPECT_FALSE(trap.fire());
}

}  // namespace
}  // namespace zelva
