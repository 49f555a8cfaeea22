// End to end under tmux, a terminal the program did not write: start the
// reader in an 80x25 pane, type as a reader would, read the pane back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/programs.hpp"
#include "tests/support/tmux_session.hpp"

namespace {

using namespace std::chrono_literals;
using zelva::Tmux;

// The frame's fields on row 3: the page number in columns 47-49, the
// issue in columns 55-56.
std::u32string pageField(const std::vector<std::u32string>& screen) {
    std::u32string field = screen[2].substr(46, 3);
    std::u32string digits;
    for (char32_t c : field) {
        if (c >= U'0' && c <= U'9') digits += c;
    }
    return digits;
}
std::u32string issueField(const std::vector<std::u32string>& screen) {
    return screen[2].substr(54, 2);
}

bool blank(const std::vector<std::u32string>& screen, std::size_t from, std::size_t to) {
    for (std::size_t row = from; row < to; ++row) {
        if (screen[row].find_first_not_of(U' ') != std::u32string::npos) return false;
    }
    return true;
}

TEST(Tmux, ReadingForwardBackAndOut) {
    // A shell runs the reader and then says how it ended, on the line
    // where the reader left the cursor.
    Tmux tmux(std::string(zelva::kProgram) + "; echo status $?; exec sleep 120");
    auto title = tmux.screen();
    ASSERT_FALSE(blank(title, 0, 25)) << "no title picture";
    // Colours reach the pane as fixed palette indices, never theme colours.
    std::string colours = tmux.run("capture-pane -p -e -t reader");
    EXPECT_NE(colours.find("\x1b[38;5;"), std::string::npos);
    EXPECT_EQ(colours.find("\x1b[3"
                           "1m"),
              std::string::npos);

    tmux.keys("x");  // any key ends the title wait
    auto first = tmux.screen();
    EXPECT_EQ(pageField(first), U"1");
    EXPECT_EQ(issueField(first), U"03");
    EXPECT_NE(first, title);
    // Pages are printed green on black: palette index 34 on 16.
    std::string page = tmux.run("capture-pane -p -e -S 5 -E 24 -t reader");
    EXPECT_NE(page.find("38;5;34"), std::string::npos);

    tmux.keys("Enter");
    auto second = tmux.screen();
    EXPECT_EQ(pageField(second), U"2");
    EXPECT_EQ(issueField(second), U"03");

    tmux.keys("Escape");  // a lone Esc: back to the first page, drawn whole again
    EXPECT_EQ(tmux.screen(), first);

    tmux.keys("'`'");
    std::vector<std::u32string> closing;
    auto until = std::chrono::steady_clock::now() + 5s;
    do {
        closing = tmux.screen();
    } while (closing[21].rfind(U"status", 0) != 0 && std::chrono::steady_clock::now() < until);
    // The shell goes on at row 22, below the closing picture it leaves alone.
    EXPECT_EQ(closing[21], U"status 0");
    EXPECT_FALSE(blank(closing, 0, 21)) << "the closing picture did not stay";
    EXPECT_NE(closing, first);
}

}  // namespace
