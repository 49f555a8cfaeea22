#pragma once
// Turns the cell grid into the bytes that show it on an xterm-compatible
// terminal. It keeps a copy of what the terminal shows and writes only the
// cells that differ, moving the cursor only where the next cell written does
// not follow the last and setting colours only where they change. Each frame
// is wrapped in synchronized output so the terminal shows it whole.
//
// Glyphs go out as UTF-8 from the code page 437 table, so no byte of a cell
// ever reaches the terminal as a control byte. The grid sits at the top
// left; on a larger terminal the rest stays blank in the default colours.
//
// The buffer is reserved once; encoding a frame never allocates.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_grid.hpp"

namespace zelva {

class ScreenEncoder {
public:
    // The most bytes one frame can take: every cell with a cursor move, a
    // full colour change and a three-byte glyph, plus the frame's own codes.
    static constexpr std::size_t kMaxFrameBytes = kColumns * kRows * (8 + 24 + 3) + 64;

    ScreenEncoder();

    // The bytes that bring the terminal from what it shows to `grid`, and
    // from then on the terminal is taken to show `grid`. Empty when nothing
    // changed. Valid until the next call.
    std::string_view update(const ScreenGrid& grid);

    // The terminal's content is unknown (first frame, resize, after a stop):
    // the next update clears the screen and writes every cell.
    void invalidate() { known_ = false; }

    // The grid as plain lines for the normal screen after the run: rows 1 to
    // 25 from the cursor's line down, at most `columns` cells each, colours
    // reset at each line's end; then the cursor on `cursor`'s row and column
    // of the picture. Afterwards the next update repaints everything.
    std::string_view finalPicture(const ScreenGrid& grid, CursorPosition cursor, int columns);

private:
    enum class Pen : std::uint8_t { Unknown, Default, Set };
    // Per row, where its run of blanks in one colour up to column 80 begins
    // (81: none); row 26 stands for the screen's end.
    using BlankTails = std::array<int, kRows + 2>;

    void append(std::string_view bytes) { out_.append(bytes); }
    void appendNumber(int n);
    bool changed(const ScreenGrid& grid, int row, int column) const {
        return !known_ || !(grid.at(row, column) == shown_.at(row, column));
    }
    int nextChange(const ScreenGrid& grid, int row, int column) const;

    // The three ways to bring a changed cell up to date, each returning
    // where drawing goes on: erasing to the end of the row or screen (the
    // last row covered, 0 if not worth it), erasing a run inside the row
    // (the column after it, `column` if not worth it), writing the cell.
    int eraseToEnd(const ScreenGrid& grid, int row, int column, const BlankTails& tails);
    int eraseRun(const ScreenGrid& grid, int row, int column);
    int writeCell(const ScreenGrid& grid, int row, int column);
    // Brings one row up to date; returns the last row it covered.
    int drawRow(const ScreenGrid& grid, int row, const BlankTails& tails);
    void clearScreen();

    static int forwardCost(int skip);
    void moveTo(int row, int column);
    bool rewriteGap(const ScreenGrid& grid, int row, int column);
    static int blankTail(const ScreenGrid& grid, int row);
    int blankRun(const ScreenGrid& grid, int row, int column) const;
    int changedCells(const ScreenGrid& grid, int row, int column, int lastRow) const;
    void setPen(std::uint8_t attr);
    void put(const Cell& cell);

    std::string out_;
    ScreenGrid shown_{};
    bool known_ = false;
    // Where the terminal's cursor is, as far as the bytes so far tell.
    int row_ = 0;
    int column_ = 0;  // 0: unknown
    Pen pen_ = Pen::Unknown;
    std::uint8_t attr_ = 0;
};

}  // namespace zelva
