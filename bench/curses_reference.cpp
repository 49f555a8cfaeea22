#include "bench/curses_reference.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "console/cp437.hpp"
#include "console/palette.hpp"

// Function-like curses macros would rewrite names such as move() or clear().
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace zelva::bench {
namespace {

// The encoder's colours (console/terminal/screen_encoder.cpp), so both sides
// ask for the very same ones: fixed palette entries, the terminal's 16 in
// curses' order (red before blue, as the codes), or the VGA values.
constexpr int kPalette[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int cursesColour(ColourForm form, int colour) {
    switch (form) {
        case ColourForm::Palette256:
            return kPalette[colour];
        case ColourForm::Basic16:
            return kAnsiOrder[colour & 7] + (colour & 8);
        case ColourForm::Direct:
            return static_cast<int>(kVgaPalette[static_cast<std::size_t>(colour)]);
    }
    return 0;
}
int coloursNeeded(ColourForm form) {
    return form == ColourForm::Palette256 ? 256 : form == ColourForm::Basic16 ? 16 : 1 << 24;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "curses reference: %s\n", what);
    std::exit(2);
}

}  // namespace

struct CursesReference::State {
    int fd = -1;
    FILE* out = nullptr;
    FILE* in = nullptr;
    SCREEN* screen = nullptr;

    std::size_t written() const { return static_cast<std::size_t>(::lseek(fd, 0, SEEK_CUR)); }
};

CursesReference::CursesReference(const char* terminal, ColourForm form) : state_(std::make_unique<State>()) {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) fail("no C.UTF-8 locale");
    for (int byte = 0; byte < 256; ++byte) {
        if (::wcwidth(static_cast<wchar_t>(cp437::displayCodePoint(static_cast<std::uint8_t>(byte)))) != 1) {
            fail("a code page 437 glyph is not one column wide in C.UTF-8");
        }
    }
    // Not a terminal, so curses takes the size from here.
    ::setenv("LINES", "25", 1);
    ::setenv("COLUMNS", "80", 1);

    State& s = *state_;
    s.fd = ::memfd_create("curses-output", 0);
    if (s.fd < 0) fail("memfd_create failed");
    s.out = ::fdopen(s.fd, "w");
    s.in = std::fopen("/dev/null", "r");
    if (!s.out || !s.in) fail("cannot open the output or input file");
    s.screen = ::newterm(terminal, s.out, s.in);
    if (!s.screen) fail("no terminal description for the terminal type (Debian: ncurses-base, ncurses-term)");
    ::set_term(s.screen);
    if (LINES != kRows || COLS != kColumns) fail("the curses screen is not 80x25");
    ::typeahead(-1);  // input is /dev/null: never cut an update short
    if (::start_color() != OK || COLORS < coloursNeeded(form) || COLOR_PAIRS <= 128) {
        fail("the terminal type has too few colours or colour pairs");
    }
    for (int attr = 0; attr < 128; ++attr) {
        if (::init_extended_pair(attr + 1, cursesColour(form, attr & 15),
                                 cursesColour(form, (attr >> 4) & 7)) != OK) {
            fail("a colour pair cannot be set up");
        }
    }
    ::curs_set(0);
    ::leaveok(stdscr, TRUE);  // ours never parks the cursor either
    ::wnoutrefresh(stdscr);
    ::doupdate();
    std::fflush(s.out);
    startBytes_ = s.written();
}

CursesReference::~CursesReference() {
    State& s = *state_;
    ::set_term(s.screen);
    ::endwin();
    ::delscreen(s.screen);
    std::fclose(s.out);
    std::fclose(s.in);
}

std::size_t CursesReference::draw(const ScreenGrid& grid, bool fromUnknown, std::string* bytes) {
    State& s = *state_;
    ::set_term(s.screen);
    cchar_t line[kColumns];
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = grid.at(row, column);
            const wchar_t text[2] = {static_cast<wchar_t>(cp437::displayCodePoint(cell.glyph)), 0};
            const attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
            ::setcchar(&line[column - 1], text, attrs, static_cast<short>((cell.attr & 0x7F) + 1), nullptr);
        }
        // Writes the row without moving the cursor, so the last cell of the
        // screen needs no special care.
        ::mvwadd_wchnstr(stdscr, row - 1, 0, line, kColumns);
    }
    if (fromUnknown) ::clearok(curscr, TRUE);
    const std::size_t before = s.written();
    ::wnoutrefresh(stdscr);
    ::doupdate();
    std::fflush(s.out);
    const std::size_t size = s.written() - before;
    if (bytes) {
        bytes->resize(size);
        if (::pread(s.fd, bytes->data(), size, static_cast<off_t>(before)) != static_cast<ssize_t>(size)) {
            fail("cannot read the output back");
        }
    }
    return size;
}

}  // namespace zelva::bench
