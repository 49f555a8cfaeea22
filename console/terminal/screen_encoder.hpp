#pragma once
// Turns the cell grid into the bytes that show it on an xterm-compatible
// terminal. It keeps a copy of what the terminal shows and writes only the
// cells that differ, moving the cursor by the cheapest of CR, line feeds,
// relative and absolute moves, and setting colours only where they change.
// Each frame is wrapped in synchronized output so the terminal shows it
// whole.
//
// Glyphs go out as UTF-8 from the code page 437 table, so no byte of a cell
// ever reaches the terminal as a control byte. The grid sits at the top
// left; on a larger terminal the rest is cleared in the default colours
// and nothing is ever painted there: an erase to the end of a row or of
// the screen goes out only where it ends at the grid's edge.
// A line feed is only sent from above row 25, so on a terminal of 25 rows
// or more it never scrolls.
//
// The buffer is reserved once; encoding a frame never allocates.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_grid.hpp"
#include "console/terminal/terminal_profile.hpp"

namespace zelva {

class ScreenEncoder {
public:
    // The most bytes one frame can take: every cell with a cursor move, a
    // full colour change in 24-bit colour and a three-byte glyph, plus the
    // frame's own codes.
    static constexpr std::size_t kMaxFrameBytes = kColumns * kRows * (8 + 41 + 3) + 128;

    ScreenEncoder();

    // The bytes that bring the terminal from what it shows to `grid`, and
    // from then on the terminal is taken to show `grid`. Empty when nothing
    // changed. Valid until the next call.
    std::string_view update(const ScreenGrid& grid);

    // The terminal's content is unknown (first frame, resize, after a stop):
    // the next update clears the screen and writes every cell.
    void invalidate() { known_ = false; }

    // The window's size (0: unknown, taken as 80x25), for the erases that
    // reach its edges; it takes effect with the next update.
    void setWindow(int rows, int columns);

    // A different profile takes effect with the next update, which then
    // repaints everything, unless the screen drawn is right under the new
    // one too (blanks written, and now erases allowed); setting the
    // profile in force changes nothing.
    void setProfile(const TerminalProfile& profile);
    const TerminalProfile& profile() const { return profile_; }

    // The grid for the normal screen after the run, written from the
    // cursor's line down as 25 lines (scrolling the screen as the shell
    // would), at most `columns` cells wide (0: unknown, taken as 80). The
    // picture's rows are painted in their colours; the rows at and below
    // `cursor`'s row that hold only blanks on black are left in the
    // terminal's own colours, for the shell's prompt. The cursor ends on
    // `cursor`'s row and column of the picture, the colours reset.
    // Afterwards the next update repaints everything.
    std::string_view finalPicture(const ScreenGrid& grid, CursorPosition cursor, int columns);

private:
    enum class Pen : std::uint8_t { Unknown, Default, Set };
    // Per row, where its run of blanks in one colour up to the last column
    // begins (one past it: none); row 26 stands for the screen's end.
    using BlankTails = int[kRows + 2];
    // The erase that brings a changed blank up to date for fewer bytes than
    // writing, if any: to the end of the screen, of the row, or `run`
    // characters in place.
    struct Erase {
        enum Kind : std::uint8_t { None, Screen, Line, Characters } kind = None;
        int run = 0;
    };

    void append(std::string_view bytes) { out_.append(bytes); }
    void appendNumber(int n);
    void appendCode(int n, char final);  // CSI n final, n left out when 1
    bool changed(const ScreenGrid& grid, int row, int column) const {
        return !known_ || !(grid.at(row, column) == shown_.at(row, column));
    }
    int nextChange(const ScreenGrid& grid, int row, int column) const;

    // Bytes to write the changed cells (or `every` cell) of [column, end)
    // of `row`, a run of blanks in one colour; `lastChanged` gets the last
    // changed one.
    int writeCost(const ScreenGrid& grid, int row, int column, int end, int* lastChanged,
                  bool every = false) const;
    // For a changed blank that does not blink.
    Erase cheapestErase(const ScreenGrid& grid, int row, int column, const BlankTails& tails) const;
    int writeCell(const ScreenGrid& grid, int row, int column);
    // Brings one row up to date; returns the last row it covered.
    int drawRow(const ScreenGrid& grid, int row, const BlankTails& tails);
    void clearScreen();

    // Cursor motion: the cheapest way from where the cursor is to (row,
    // column), given the cells on the way that could be written again.
    void moveTo(const ScreenGrid& grid, int row, int column);
    int horizontalCost(const ScreenGrid& grid, int row, int from, int to) const;
    int rewriteCost(const ScreenGrid& grid, int row, int from, int to, int limit) const;
    void moveVertically(int rows);
    void moveHorizontally(const ScreenGrid& grid, int row, int column);

    int blankTail(const ScreenGrid& grid, int row) const;

    void setPen(std::uint8_t attr);
    void appendColour(bool foreground, int colour);
    void put(const Cell& cell);

    TerminalProfile profile_;
    std::string out_;
    ScreenGrid shown_{};
    bool known_ = false;
    // Where the terminal's cursor is, as far as the bytes so far tell.
    int row_ = 0;     // 0: unknown
    int column_ = 0;  // 0: unknown, or waiting at the margin after column 80
    Pen pen_ = Pen::Unknown;
    std::uint8_t attr_ = 0;
    int windowRows_ = 0;
    int windowColumns_ = 0;
    // What the drawing in progress may do: the columns it draws (fewer than
    // 80 only for the final picture on a narrow terminal), whether EL and
    // ED end at the grid's edges, and whether its rows are only relative
    // (the final picture, below the shell's output).
    int width_ = kColumns;
    bool lineEraseFits_ = true;
    bool screenEraseFits_ = true;
    bool relative_ = false;
};

}  // namespace zelva
