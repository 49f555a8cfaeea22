#include "console/terminal/screen_encoder.hpp"

#include <algorithm>

#include "console/terminal/cp437.hpp"

namespace zelva {
namespace {

// The 16 text colours as 256-colour palette indices nearest (by squared RGB
// distance) to the VGA shades. Indices 16-255 are the fixed colour cube and
// grey ramp, which terminal themes leave alone, unlike 0-15; and far more
// terminals and multiplexers carry 256 colours than 24-bit ones, while each
// of these is within one cube step of the VGA colour.
constexpr std::uint8_t kPalette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};

// Fewer changed blanks than this are cheaper written than erased.
constexpr int kEraseThreshold = 5;
// Inside a row an erase also needs a move past it afterwards.
constexpr int kEraseRunThreshold = 10;

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

constexpr int foreground(std::uint8_t attr) {
    return kPalette[attr & 0x0F];
}
constexpr int background(std::uint8_t attr) {
    return kPalette[(attr >> 4) & 0x07];
}
constexpr bool blinks(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

constexpr int digits(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// Shows nothing but its background, so an erase in `attr` can stand for it.
constexpr bool isBlankIn(const Cell& cell, std::uint8_t attr) {
    return (cell.glyph == 0 || cell.glyph == 32 || cell.glyph == 255) && cell.attr == attr;
}

}  // namespace

ScreenEncoder::ScreenEncoder() {
    out_.reserve(kMaxFrameBytes);
}

void ScreenEncoder::appendNumber(int n) {
    char text[12];
    int size = 0;
    do {
        text[size++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (size > 0) out_.push_back(text[--size]);
}

int ScreenEncoder::forwardCost(int skip) {
    return 3 + (skip > 1 ? digits(skip) : 0);
}

void ScreenEncoder::moveTo(int row, int column) {
    if (row == row_ && column == column_) return;  // the next cell follows the last
    // Cursor forward (CSI n C) when it is shorter than a full position.
    const int cupSize = 3 + digits(row) + (column > 1 ? 1 + digits(column) : 0);
    if (row == row_ && column_ != 0 && column > column_ && forwardCost(column - column_) <= cupSize) {
        const int skip = column - column_;
        append("\x1b[");
        if (skip > 1) appendNumber(skip);
        out_.push_back('C');
        column_ = column;
        return;
    }
    append("\x1b[");
    if (row > 1 || column > 1) appendNumber(row);
    if (column > 1) {
        out_.push_back(';');
        appendNumber(column);
    }
    out_.push_back('H');
    row_ = row;
    column_ = column;
}

int ScreenEncoder::blankTail(const ScreenGrid& grid, int row) {
    // Erased cells take the pen's colours but never its blink, and show blank.
    const std::uint8_t attr = grid.at(row, kColumns).attr;
    if (blinks(attr)) return kColumns + 1;
    int column = kColumns + 1;
    while (column > 1 && isBlankIn(grid.at(row, column - 1), attr)) --column;
    return column;
}

int ScreenEncoder::blankRun(const ScreenGrid& grid, int row, int column) const {
    const std::uint8_t attr = grid.at(row, column).attr;
    if (blinks(attr)) return 0;
    int end = column;
    int changedBlanks = 0;
    for (; end <= kColumns && isBlankIn(grid.at(row, end), attr); ++end)
        changedBlanks += changed(grid, row, end);
    // Worth it when the erase and the move past it cost less than the
    // blanks it spares.
    return changedBlanks >= kEraseRunThreshold ? end - column : 0;
}

int ScreenEncoder::changedCells(const ScreenGrid& grid, int row, int column, int lastRow) const {
    int count = 0;
    for (int r = row; r <= lastRow; ++r) {
        for (int c = r == row ? column : 1; c <= kColumns; ++c) count += changed(grid, r, c);
    }
    return count;
}

int ScreenEncoder::nextChange(const ScreenGrid& grid, int row, int column) const {
    while (column <= kColumns && !changed(grid, row, column)) ++column;
    return column;
}

bool ScreenEncoder::rewriteGap(const ScreenGrid& grid, int row, int column) {
    if (row != row_ || column_ == 0 || column <= column_ || pen_ != Pen::Set) return false;
    // Writing the unchanged cells again is cheaper than a short cursor move
    // when they need no colour change.
    const int moveSize = forwardCost(column - column_);
    int size = 0;
    for (int c = column_; c < column; ++c) {
        const Cell& cell = grid.at(row, c);
        if (cell.attr != attr_) return false;
        size += static_cast<int>(cp437::displayUtf8(cell.glyph).size());
        if (size > moveSize) return false;
    }
    for (int c = column_; c < column;) put(grid.at(row, c++));
    return true;
}

void ScreenEncoder::setPen(std::uint8_t attr) {
    if (pen_ == Pen::Set && attr == attr_) return;
    bool all = pen_ != Pen::Set;
    append("\x1b[");
    bool first = true;
    auto separate = [&] {
        if (!first) out_.push_back(';');
        first = false;
    };
    if (pen_ == Pen::Unknown) {  // reset whatever else the terminal's pen holds
        out_.push_back('0');
        first = false;
    }
    if (all || foreground(attr) != foreground(attr_)) {
        separate();
        append("38;5;");
        appendNumber(foreground(attr));
    }
    if (all || background(attr) != background(attr_)) {
        separate();
        append("48;5;");
        appendNumber(background(attr));
    }
    if (all ? blinks(attr) : blinks(attr) != blinks(attr_)) {
        separate();
        append(blinks(attr) ? "5" : "25");
    }
    out_.push_back('m');
    pen_ = Pen::Set;
    attr_ = attr;
}

void ScreenEncoder::put(const Cell& cell) {
    setPen(cell.attr);
    append(cp437::displayUtf8(cell.glyph));
    // After column 80 the cursor waits at the margin (or moves on, on a
    // wider terminal): only a full move is safe after it.
    column_ = column_ < kColumns ? column_ + 1 : 0;
}

void ScreenEncoder::clearScreen() {
    // In the default colours, so a larger terminal shows nothing but the
    // grid; the cursor stays where it was.
    append("\x1b[0m\x1b[2J");
    pen_ = Pen::Default;
    row_ = column_ = 0;
}

int ScreenEncoder::eraseToEnd(const ScreenGrid& grid, int row, int column, const BlankTails& tails) {
    if (column < tails[row]) return 0;
    // Blanks to the end of the row, perhaps of the screen: one erase in
    // their colours is shorter than writing them.
    const std::uint8_t attr = grid.at(row, column).attr;
    int lastRow = row;
    while (lastRow < kRows && tails[lastRow + 1] == 1 && grid.at(lastRow + 1, 1).attr == attr) ++lastRow;
    if (changedCells(grid, row, column, lastRow) < kEraseThreshold) return 0;
    moveTo(row, column);
    setPen(attr);
    // ED clears the rows below even where nothing changed: they hold the
    // same blanks already.
    if (lastRow == kRows) {
        append("\x1b[J");
        return kRows;
    }
    append("\x1b[K");
    return row;
}

int ScreenEncoder::eraseRun(const ScreenGrid& grid, int row, int column) {
    const int run = blankRun(grid, row, column);
    if (run == 0) return column;
    // A long run of blanks inside the row: erase it in place (the cursor
    // stays), then go on after it.
    moveTo(row, column);
    setPen(grid.at(row, column).attr);
    append("\x1b[");
    appendNumber(run);
    out_.push_back('X');
    return column + run;
}

int ScreenEncoder::writeCell(const ScreenGrid& grid, int row, int column) {
    if (!rewriteGap(grid, row, column)) moveTo(row, column);
    put(grid.at(row, column));
    return column + 1;
}

int ScreenEncoder::drawRow(const ScreenGrid& grid, int row, const BlankTails& tails) {
    int column = nextChange(grid, row, 1);
    while (column <= kColumns) {
        if (const int lastRow = eraseToEnd(grid, row, column, tails); lastRow != 0) return lastRow;
        const int afterRun = eraseRun(grid, row, column);
        const int after = afterRun != column ? afterRun : writeCell(grid, row, column);
        column = nextChange(grid, row, after);
    }
    return row;
}

std::string_view ScreenEncoder::update(const ScreenGrid& grid) {
    out_.clear();
    append(kSyncBegin);
    if (!known_) clearScreen();
    const std::size_t start = out_.size();
    BlankTails tails;
    tails[kRows + 1] = 1;
    for (int row = kRows; row >= 1; --row) tails[row] = blankTail(grid, row);
    int row = 1;
    while (row <= kRows) row = drawRow(grid, row, tails) + 1;
    if (known_ && out_.size() == start) {
        out_.clear();
        return {};
    }
    append(kSyncEnd);
    shown_ = grid;
    known_ = true;
    return out_;
}

std::string_view ScreenEncoder::finalPicture(const ScreenGrid& grid, CursorPosition cursor, int columns) {
    out_.clear();
    int width = columns > 0 ? std::min(columns, kColumns) : kColumns;
    append("\r\x1b[0m");
    pen_ = Pen::Default;
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= width; ++column) {
            const Cell& cell = grid.at(row, column);
            setPen(cell.attr);
            append(cp437::displayUtf8(cell.glyph));
        }
        // Reset before the line ends, so a scroll does not paint the new
        // line in the picture's colours.
        append("\x1b[0m");
        pen_ = Pen::Default;
        if (row < kRows) append("\r\n");
    }
    out_.push_back('\r');
    int up = kRows - std::clamp(cursor.row, 1, kRows);
    if (up > 0) {
        append("\x1b[");
        appendNumber(up);
        out_.push_back('A');
    }
    int right = std::clamp(cursor.column, 1, width) - 1;
    if (right > 0) {
        append("\x1b[");
        appendNumber(right);
        out_.push_back('C');
    }
    known_ = false;  // the alternate screen that held the frames is gone
    row_ = column_ = 0;
    pen_ = Pen::Unknown;
    return out_;
}

}  // namespace zelva
