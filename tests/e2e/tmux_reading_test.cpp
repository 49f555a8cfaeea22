// A whole reading of the real program under tmux, screen by screen against
// the console model: after every key the pane must hold, cell for cell, the
// glyphs and colours the model shows for the same keys. tmux is a terminal
// the program did not write, so this also checks the bytes it sends are
// read the way it means them.
//
// The same reading under GNU screen with its defaults, inside the tmux
// pane: screen leaves erased cells in the terminal's default colours, and
// hands tmux what it holds, so there no cell of the reading may be missing
// from the capture or lack its background.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cp437_glyphs.hpp"
#include "tests/support/emulator.hpp"
#include "tests/support/model_reading.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/tmux_session.hpp"
#include "tests/support/utf8.hpp"

namespace zelva::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/*** Reading the pane ***/

// One cell as tmux holds it: the character and the SGR state it was
// written with. Colours are 256-colour palette indices, -1 the default,
// -2 a direct (RGB) colour.
struct PaneCell {
    char32_t glyph = U' ';
    int fg = -1;
    int bg = -1;
    bool blink = false;
    bool otherAttributes = false;  // bold, underline, reverse, ...: never written
};
using Pane = std::vector<std::vector<PaneCell>>;

struct Pen {
    int fg = -1;
    int bg = -1;
    bool blink = false;
    std::map<int, bool> attributes;  // SGR code that sets it: on or off

    bool other() const {
        for (auto [code, on] : attributes) {
            if (on) return true;
        }
        return false;
    }
    void apply(const std::vector<int>& params) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            auto colour = [&](int& target) {
                if (i + 2 < params.size() && params[i + 1] == 5) {
                    target = params[i + 2];
                    i += 2;
                } else if (i + 1 < params.size() && params[i + 1] == 2) {
                    target = -2;
                    i += 4;
                } else {
                    target = -2;
                    i = params.size();
                }
            };
            if (p == 0) {
                *this = Pen{};
            } else if (p == 5 || p == 6) {
                blink = true;
            } else if (p == 25) {
                blink = false;
            } else if (p >= 1 && p <= 9) {
                attributes[p] = true;
            } else if (p == 22) {
                attributes[1] = attributes[2] = false;
            } else if (p >= 23 && p <= 29) {
                attributes[p - 20] = false;
            } else if (p >= 30 && p <= 37) {
                fg = p - 30;
            } else if (p == 38) {
                colour(fg);
            } else if (p == 39) {
                fg = -1;
            } else if (p >= 40 && p <= 47) {
                bg = p - 40;
            } else if (p == 48) {
                colour(bg);
            } else if (p == 49) {
                bg = -1;
            } else if (p >= 90 && p <= 97) {
                fg = p - 90 + 8;
            } else if (p >= 100 && p <= 107) {
                bg = p - 100 + 8;
            } else {
                attributes[p] = true;  // anything else is an attribute the program never asks for
            }
        }
    }
};

// `capture-pane -p -e -N` output: one line per row, SGR sequences only where
// the pen changes (carried over from line to line).
Pane parsePane(const std::string& capture) {
    Pane pane(1);
    Pen pen;
    const std::optional<std::u32string> decoded = decodeUtf8(capture);
    if (!decoded) throw std::runtime_error("tmux captured text that is not UTF-8");
    const std::u32string& text = *decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\n') {
            pane.emplace_back();
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == U'[') {
            std::vector<int> params{0};
            std::size_t j = i + 2;
            for (; j < text.size() && text[j] >= 0x30 && text[j] <= 0x3F; ++j) {
                if (text[j] == U';' || text[j] == U':') {
                    params.push_back(0);
                } else if (text[j] >= U'0' && text[j] <= U'9') {
                    params.back() = params.back() * 10 + static_cast<int>(text[j] - U'0');
                }
            }
            if (j < text.size() && text[j] == U'm') pen.apply(params);
            i = j;
        } else {
            pane.back().push_back(PaneCell{c, pen.fg, pen.bg, pen.blink, pen.other()});
        }
    }
    if (!pane.empty() && pane.back().empty()) pane.pop_back();  // after the last newline
    return pane;
}

// How the pane may hold the grid's blank cells.
enum class Blanks : std::uint8_t {
    // tmux alone fills erased cells with the background: a row's end erased
    // to the margin (EL, ED) is not in the capture at all, and its colour is
    // left to the emulator tests, which see it.
    MayBeErased,
    // GNU screen does not: every cell is in the capture, in its colours; one
    // that is missing, or has the default background, was left to the
    // terminal's own colours.
    Painted,
};

// The pane holds `grid`: each cell's character, the palette index its VGA
// colours must come out as, blink, and no other attribute. A blank cell
// shows no foreground, and tmux keeps none for a cell the program erased
// (ECH) rather than wrote, so a blank's foreground and blink are not
// compared, its background is. From row `ownColoursFrom` down the grid must
// be blank and the pane in the terminal's own colours, as must a taller
// pane's rows below the grid.
::testing::AssertionResult paneShows(const Pane& pane, const ScreenGrid& grid, Blanks blanks,
                                     int ownColoursFrom = kRows + 1, int paneRows = kRows) {
    if (pane.size() != static_cast<std::size_t>(paneRows)) {
        return ::testing::AssertionFailure() << "the pane has " << pane.size() << " rows";
    }
    static const Cell kBelowTheGrid{};
    // Looked up once: the search for each cell made a check take 70 ms.
    static const auto kIndex = [] {
        std::array<int, 16> index{};
        for (int colour = 0; colour < 16; ++colour)
            index[static_cast<std::size_t>(colour)] = nearestIndex(colour);
        return index;
    }();
    int wrong = 0;
    std::ostringstream first;
    for (int row = 1; row <= paneRows; ++row) {
        const auto& cells = pane[static_cast<std::size_t>(row - 1)];
        if (cells.size() > static_cast<std::size_t>(kColumns)) {
            return ::testing::AssertionFailure() << "row " << row << " holds " << cells.size() << " cells";
        }
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& want = row <= kRows ? grid.at(row, column) : kBelowTheGrid;
            const char32_t glyph = kCp437Glyphs[want.glyph].shown;
            const bool blank = glyph == U' ';
            const int fg = kIndex[static_cast<std::size_t>(want.attr & 0x0F)];
            const int bg = kIndex[static_cast<std::size_t>((want.attr >> 4) & 0x07)];
            const bool blink = (want.attr & 0x80) != 0;
            const bool captured = static_cast<std::size_t>(column) <= cells.size();
            const PaneCell got = captured ? cells[static_cast<std::size_t>(column - 1)] : PaneCell{};
            const bool own = row >= ownColoursFrom;
            if (own ? blank && (!captured || (got.glyph == U' ' && got.bg == -1 && !got.otherAttributes))
                : captured ? got.glyph == glyph && got.bg == bg && !got.otherAttributes &&
                                 (blank || (got.fg == fg && got.blink == blink))
                           : blank && blanks == Blanks::MayBeErased)
                continue;
            if (wrong++ == 0) {
                first << "row " << row << " column " << column << ": want U+" << std::hex
                      << static_cast<std::uint32_t>(glyph) << std::dec;
                if (own) {
                    first << " in the terminal's own colours";
                } else {
                    first << " fg " << fg << " bg " << bg << " blink " << blink;
                }
                if (captured) {
                    first << ", got U+" << std::hex << static_cast<std::uint32_t>(got.glyph) << std::dec
                          << " fg " << got.fg << " bg " << got.bg << " blink " << got.blink
                          << " other attributes " << got.otherAttributes;
                } else {
                    first << ", got an erased cell";
                }
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ; first " << first.str();
}

/*** The keys ***/

// A key as tmux's send-keys names it, and the same key for the model.
struct Press {
    std::string tmux;
    KeyEvent model;
};

const Press kAnyKey{"x", typed('x')};
const Press kEnter{"Enter", pressed(Key::Enter)};
const Press kEsc{"Escape", pressed(Key::Escape)};
const Press kBackQuote{"'`'", typed('`')};

// Keys a page ignores. Several arrive as sequences that begin with ESC or
// hold an Enter or an Esc, so a decoder that split them would turn pages.
const std::map<int, std::vector<Press>> kIgnoredOnPage = {
    {1,
     {{"Up", pressed(Key::Up)},
      {"F1", pressed(Key::F1)},
      {"M-x", withModifiers(kAlt, 'x')},
      {"C-c", withModifiers(kCtrl, 'c')},
      {"M-Enter", pressed(Key::Enter, kAlt)}}},
    {7,
     {{"Left", pressed(Key::Left)},
      {"Down", pressed(Key::Down)},
      {"PageDown", pressed(Key::PageDown)},
      {"S-F3", pressed(Key::F3, kShift)},
      {"F5", pressed(Key::F5)},
      {"C-z", withModifiers(kCtrl, 'z')},
      {"C-Up", pressed(Key::Up, kCtrl)},
      {"Tab", pressed(Key::Tab)},
      {"BSpace", pressed(Key::Backspace)}}},
    {20, {{"Home", pressed(Key::Home)}, {"F12", pressed(Key::F12)}, {"M-x", withModifiers(kAlt, 'x')}}},
    {33,
     {{"End", pressed(Key::End)},
      {"DC", pressed(Key::Delete)},
      {"IC", pressed(Key::Insert)},
      {"M-Up", pressed(Key::Up, kAlt)}}},
    {55, {{"Up", pressed(Key::Up)}, {"F1", pressed(Key::F1)}, {"M-x", withModifiers(kAlt, 'x')}}},
};
// Pages (55: the final page) left backwards with Esc this many times, then
// read forwards again; from page 2 back onto the first page.
const std::map<int, int> kStepsBack = {{2, 1}, {10, 2}, {33, 1}, {55, 1}};

// The title, every page forwards to the final page with some steps back and
// the `ignored` keys on the way, then Enter on the final page to the end.
std::vector<Press> wholeIssueWith(const std::map<int, std::vector<Press>>& ignored) {
    std::vector<Press> presses{kAnyKey};
    for (int page = 1; page <= 55; ++page) {
        if (auto keys = ignored.find(page); keys != ignored.end())
            presses.insert(presses.end(), keys->second.begin(), keys->second.end());
        if (auto back = kStepsBack.find(page); back != kStepsBack.end()) {
            presses.insert(presses.end(), static_cast<std::size_t>(back->second), kEsc);
            presses.insert(presses.end(), static_cast<std::size_t>(back->second), kEnter);
        }
        presses.push_back(kEnter);  // on to the next page; on the final page, to the end
    }
    return presses;
}
std::vector<Press> wholeIssue() {
    return wholeIssueWith(kIgnoredOnPage);
}
// The pages alone: what is drawn, not how keys are read.
std::vector<Press> everyPage() {
    return wholeIssueWith({});
}

// Page 7, an ignored key, then the back-quote: the way out from any page.
std::vector<Press> leaveFromAPage() {
    std::vector<Press> presses{kAnyKey};
    presses.insert(presses.end(), 6, kEnter);
    presses.push_back({"F1", pressed(Key::F1)});
    presses.push_back(kBackQuote);
    return presses;
}

/*** The run ***/

// The terminal the program is started in, in the tmux pane.
enum class Terminal : std::uint8_t { Tmux, GnuScreen };

// The shell command that runs `command` in `terminal`. GNU screen runs with
// its defaults: no system or user configuration, only a file that keeps its
// copyright notice away and has it end with the pane (neither touches
// drawing), its sockets in `dir`; it is told the pane takes UTF-8 and 256
// colours, as tmux's does.
std::string inTerminal(Terminal terminal, const std::string& command, const std::string& dir) {
    if (terminal == Terminal::Tmux) return command;
    const std::string rc = dir + "/screenrc";
    std::ofstream(rc) << "startup_message off\nautodetach off\n";
    const std::string sockets = dir + "/screen";
    if (::mkdir(sockets.c_str(), 0700) != 0) throw std::runtime_error("mkdir " + sockets);
    return "env SCREENDIR=" + shellQuoted(sockets) + " SYSSCREENRC=/dev/null TERM=screen-256color " +
           shellQuoted(kScreenProgram) + " -U -c " + shellQuoted(rc) + " sh -c " + shellQuoted(command);
}

class Session {
public:
    Session(Terminal terminal, const std::string& dir, int rows)
        : statusFile_(dir + "/status"),
          rows_(rows),
          tmux_(inTerminal(
                    terminal,
                    shellQuoted(kProgram) + "; echo $? > " + shellQuoted(statusFile_) + "; exec sleep 600",
                    dir),
                rows) {}

    std::string capture() const { return tmux_.run("capture-pane -p -e -N -t reader"); }
    // A tmux format ("#{cursor_x}") as the pane expands it.
    std::string format(const std::string& tmuxFormat) const {
        std::string out = tmux_.run("display-message -p -t reader " + shellQuoted(tmuxFormat));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    void press(const Press& key) const { tmux_.keys(key.tmux); }

    // Polls the pane until it shows `grid`; the last difference on time-out.
    ::testing::AssertionResult waitFor(const ScreenGrid& grid, Blanks blanks,
                                       std::chrono::milliseconds limit = 10s) const {
        const auto until = Clock::now() + limit;
        for (;;) {
            ::testing::AssertionResult shown =
                paneShows(parsePane(capture()), grid, blanks, kRows + 1, rows_);
            if (shown || Clock::now() > until) return shown;
            std::this_thread::sleep_for(5ms);
        }
    }
    // The exit status the shell wrote once the program had ended.
    std::optional<int> waitStatus(std::chrono::milliseconds limit = 10s) const {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            std::ifstream in(statusFile_);
            int status = -1;
            if (in >> status) return status;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    std::string statusFile_;
    int rows_;
    Tmux tmux_;
};

// Where the shell leaves the exit status; gone with the object.
struct TempDir {
    std::string path = ::testing::TempDir() + "zelva-e2e-XXXXXX";
    TempDir() {
        if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp");
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

struct Reading {
    const char* name;
    Terminal terminal;
    std::vector<Press> (*presses)();
    int rows = kRows;  // the pane's; below the grid it stays in the terminal's own colours
};
void PrintTo(const Reading& reading, std::ostream* out) {
    *out << reading.name;
}

class TmuxReading : public ::testing::TestWithParam<Reading> {};

TEST_P(TmuxReading, EveryScreenIsTheModelsCellForCell) {
    const Terminal terminal = GetParam().terminal;
    const Blanks blanks = terminal == Terminal::Tmux ? Blanks::MayBeErased : Blanks::Painted;
    const std::vector<Press> presses = GetParam().presses();
    std::vector<KeyEvent> keys;
    for (const Press& press : presses) keys.push_back(press.model);
    const ModelReading model = readModel(keys);
    ASSERT_EQ(model.atKey.size(), keys.size()) << "the model ended before taking every key";
    ASSERT_TRUE(model.ended);
    ASSERT_EQ(model.status, 0);
    ASSERT_EQ(model.endCursor, (CursorPosition{22, 1}));

    const TempDir dir;
    const int rows = GetParam().rows;
    Session session(terminal, dir.path, rows);
    ASSERT_TRUE(session.waitFor(model.atKey[0], blanks)) << "the title";
    for (std::size_t i = 0; i + 1 < presses.size(); ++i) {
        session.press(presses[i]);
        ASSERT_TRUE(session.waitFor(model.atKey[i + 1], blanks))
            << "after key " << i << " (" << presses[i].tmux << ")";
    }

    // The last key ends the program: the closing picture stays on the normal
    // screen, its rows below the picture's last in the terminal's own
    // colours, the cursor shown on the picture's row 22. In a taller pane
    // too: GNU screen has no alternate screen by default, so the picture
    // lands where the frames were, from the top, as in a pane of 25 rows.
    session.press(presses.back());
    ASSERT_EQ(session.waitStatus(), 0);
    // GNU screen keeps one screen (its alternate screen is off by default)
    // and keeps tmux's alternate screen for itself.
    if (terminal == Terminal::Tmux) {
        EXPECT_EQ(session.format("#{alternate_on}"), "0");
    }
    EXPECT_EQ(session.format("#{cursor_flag}"), "1") << "the cursor is still hidden";
    EXPECT_EQ(session.format("#{cursor_x},#{cursor_y}"),
              std::to_string(model.endCursor.column - 1) + "," + std::to_string(model.endCursor.row - 1));
    EXPECT_TRUE(paneShows(parsePane(session.capture()), model.last, blanks, model.endCursor.row, rows))
        << "the picture left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Readings, TmuxReading,
    ::testing::Values(Reading{"WholeIssueThenEnterOnTheFinalPage", Terminal::Tmux, wholeIssue},
                      Reading{"BackQuoteFromAPage", Terminal::Tmux, leaveFromAPage},
                      Reading{"GnuScreenEveryPageThenEnterOnTheFinalPage", Terminal::GnuScreen, everyPage},
                      Reading{"GnuScreenBackQuoteFromAPage", Terminal::GnuScreen, leaveFromAPage},
                      Reading{"GnuScreenTallerPaneBackQuoteFromAPage", Terminal::GnuScreen, leaveFromAPage,
                              26}),
    [](const ::testing::TestParamInfo<Reading>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zelva::e2e
