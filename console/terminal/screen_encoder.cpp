#include "console/terminal/screen_encoder.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace zelva {
namespace {

// The 16 text colours as 256-colour palette indices nearest (by squared RGB
// distance) to the VGA shades. Indices 16-255 are the fixed colour cube and
// grey ramp, which terminal themes leave alone, unlike 0-15; and far more
// terminals and multiplexers carry 256 colours than 24-bit ones, while each
// of these is within one cube step of the VGA colour.
constexpr std::uint8_t kPalette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};
// The VGA shades themselves, for terminals that take 24-bit colour.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The text colours' order (blue before red) against the 16-colour codes'
// (red before blue).
constexpr std::uint8_t kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Fewer changed blanks than this are cheaper written than erased.
constexpr int kEraseThreshold = 5;
// Inside a row an erase also needs a move past it afterwards.
constexpr int kEraseRunThreshold = 10;
// A cost no move reaches.
constexpr int kNever = 1 << 20;

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

constexpr int foreground(std::uint8_t attr) {
    return attr & 0x0F;
}
constexpr int background(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

constexpr int digits(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// CSI n A/B/C/D, the count left out when it is 1.
constexpr int stepCost(int n) {
    return 3 + (n > 1 ? digits(n) : 0);
}
// CSI row;column H, with the defaults left out.
constexpr int absoluteCost(int row, int column) {
    return 3 + (row > 1 || column > 1 ? digits(row) : 0) + (column > 1 ? 1 + digits(column) : 0);
}
// Down by line feeds or CUD, up by CUU.
constexpr int verticalCost(int rows) {
    return rows == 0 ? 0 : rows < 0 ? stepCost(-rows) : std::min(rows, stepCost(rows));
}

constexpr bool isBlank(const Cell& cell) {
    return cell.glyph == 0 || cell.glyph == 32 || cell.glyph == 255;
}
// Shows nothing but its background, so an erase in `attr` can stand for it.
constexpr bool isBlankIn(const Cell& cell, std::uint8_t attr) {
    return isBlank(cell) && cell.attr == attr;
}

int glyphBytes(const Cell& cell) {
    return static_cast<int>(cp437::displayUtf8(cell.glyph).size());
}

}  // namespace

ScreenEncoder::ScreenEncoder() {
    out_.reserve(kMaxFrameBytes);
}

void ScreenEncoder::setProfile(const TerminalProfile& profile) {
    if (profile == profile_) return;
    // Cells drawn without erases look the same on a terminal that fills
    // erased cells: only another colour form, or erases found to leave
    // the terminal's own colour, make what is on the screen wrong.
    const bool stillRight = profile.colours == profile_.colours && !profile_.erasesInBackground;
    profile_ = profile;
    if (!stillRight) known_ = false;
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

void ScreenEncoder::appendCode(int n, char final) {
    append("\x1b[");
    if (n != 1) appendNumber(n);
    out_.push_back(final);
}

/*** Cursor motion ***/

int ScreenEncoder::rewriteCost(const ScreenGrid& grid, int row, int from, int to, int limit) const {
    // Writing the cells on the way again is cheaper than a short move when
    // they need no colour change.
    if (pen_ != Pen::Set) return kNever;
    int size = 0;
    for (int c = from; c < to && size <= limit; ++c) {
        const Cell& cell = grid.at(row, c);
        if (cell.attr != attr_) return kNever;
        size += glyphBytes(cell);
    }
    return size;
}

int ScreenEncoder::horizontalCost(const ScreenGrid& grid, int row, int from, int to) const {
    if (to == from) return 0;
    if (to < from) return stepCost(from - to);
    const int forward = stepCost(to - from);
    return std::min(forward, rewriteCost(grid, row, from, to, forward));
}

void ScreenEncoder::moveVertically(int rows) {
    if (rows > 0 && rows <= stepCost(rows)) {
        // Line feeds only ever lead to a row of the grid, so none scrolls;
        // with output post-processing off they keep the column.
        for (int i = 0; i < rows; ++i) out_.push_back('\n');
    } else if (rows > 0) {
        appendCode(rows, 'B');
    } else if (rows < 0) {
        appendCode(-rows, 'A');
    }
    row_ += rows;
}

void ScreenEncoder::moveHorizontally(const ScreenGrid& grid, int row, int column) {
    if (column < column_) {
        appendCode(column_ - column, 'D');
    } else if (column > column_) {
        const int forward = stepCost(column - column_);
        if (rewriteCost(grid, row, column_, column, forward) <= forward) {
            while (column_ < column) put(grid.at(row, column_));
            return;
        }
        appendCode(column - column_, 'C');
    }
    column_ = column;
}

void ScreenEncoder::moveTo(const ScreenGrid& grid, int row, int column) {
    if (row == row_ && column == column_) return;  // the next cell follows the last
    enum class Way { Absolute, Relative, FromLineStart };
    Way way = Way::Absolute;
    int best = absoluteCost(row, column);
    if (row_ != 0) {
        // After column 80 the column is unknown (the cursor waits at the
        // margin, or stands past it on a wider terminal) but CR still
        // brings it to column 1 of the same row.
        const int vertical = verticalCost(row - row_);
        if (column_ != 0) {
            if (const int cost = vertical + horizontalCost(grid, row, column_, column); cost < best) {
                best = cost;
                way = Way::Relative;
            }
        }
        if (const int cost = 1 + vertical + horizontalCost(grid, row, 1, column); cost < best) {
            way = Way::FromLineStart;
        }
    }
    if (way == Way::Absolute) {
        append("\x1b[");
        if (row > 1 || column > 1) appendNumber(row);
        if (column > 1) {
            out_.push_back(';');
            appendNumber(column);
        }
        out_.push_back('H');
        row_ = row;
        column_ = column;
        return;
    }
    if (way == Way::FromLineStart) {
        out_.push_back('\r');
        column_ = 1;
    }
    moveVertically(row - row_);
    moveHorizontally(grid, row, column);
}

/*** Strategies for a changed cell ***/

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

int ScreenEncoder::eraseToEnd(const ScreenGrid& grid, int row, int column, const BlankTails& tails) {
    if (column < tails[row]) return 0;
    // Blanks to the end of the row, perhaps of the screen: one erase in
    // their colours is shorter than writing them.
    const std::uint8_t attr = grid.at(row, column).attr;
    int lastRow = row;
    while (lastRow < kRows && tails[lastRow + 1] == 1 && grid.at(lastRow + 1, 1).attr == attr) ++lastRow;
    if (changedCells(grid, row, column, lastRow) < kEraseThreshold) return 0;
    moveTo(grid, row, column);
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
    moveTo(grid, row, column);
    setPen(grid.at(row, column).attr);
    appendCode(run, 'X');
    return column + run;
}

int ScreenEncoder::writeCell(const ScreenGrid& grid, int row, int column) {
    moveTo(grid, row, column);
    put(grid.at(row, column));
    return column + 1;
}

int ScreenEncoder::drawRow(const ScreenGrid& grid, int row, const BlankTails& tails) {
    int column = nextChange(grid, row, 1);
    while (column <= kColumns) {
        // Where erased cells do not take the background, blanks are written:
        // no erase goes out while the pen holds a grid colour.
        if (profile_.erasesInBackground) {
            if (const int lastRow = eraseToEnd(grid, row, column, tails); lastRow != 0) return lastRow;
            if (const int after = eraseRun(grid, row, column); after != column) {
                column = nextChange(grid, row, after);
                continue;
            }
        }
        column = nextChange(grid, row, writeCell(grid, row, column));
    }
    return row;
}

void ScreenEncoder::clearScreen() {
    // In the default colours, so a larger terminal shows nothing but the
    // grid; the cursor stays where it was.
    append("\x1b[0m\x1b[2J");
    pen_ = Pen::Default;
    row_ = column_ = 0;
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

/*** Colours and glyphs ***/

void ScreenEncoder::appendColour(bool isForeground, int colour) {
    switch (profile_.colours) {
        case ColourForm::Palette256:
            append(isForeground ? "38;5;" : "48;5;");
            appendNumber(kPalette[colour]);
            break;
        case ColourForm::Basic16:
            appendNumber((isForeground ? (colour < 8 ? 30 : 90) : 40) + kAnsiOrder[colour & 7]);
            break;
        case ColourForm::Direct: {
            append(isForeground ? "38;2;" : "48;2;");
            const std::uint32_t rgb = kVga[colour];
            appendNumber(static_cast<int>(rgb >> 16));
            out_.push_back(';');
            appendNumber(static_cast<int>((rgb >> 8) & 0xFF));
            out_.push_back(';');
            appendNumber(static_cast<int>(rgb & 0xFF));
            break;
        }
    }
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
        // The Linux console makes 90-97 bold as well, and 30-37 leave that
        // on: a dark colour after a bright one needs normal intensity too.
        if (!all && profile_.colours == ColourForm::Basic16 && foreground(attr) < 8 &&
            foreground(attr_) >= 8) {
            append("22;");
        }
        appendColour(true, foreground(attr));
    }
    if (all || background(attr) != background(attr_)) {
        separate();
        appendColour(false, background(attr));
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
    // wider terminal): only CR or a full move is safe after it.
    column_ = column_ < kColumns ? column_ + 1 : 0;
}

/*** The picture left on the normal screen ***/

void ScreenEncoder::paintRow(const ScreenGrid& grid, int row, int width, bool rowEndsAtWidth) {
    column_ = 1;
    int column = 1;
    while (column <= width) {
        const Cell& cell = grid.at(row, column);
        int end = column;
        int blankBytes = 0;
        if (profile_.erasesInBackground && !blinks(cell.attr)) {
            while (end <= width && isBlankIn(grid.at(row, end), cell.attr))
                blankBytes += glyphBytes(grid.at(row, end++));
        }
        const int run = end - column;
        if (run > 0 && end > width) {
            // Blanks to the row's end: EL only where the terminal's row ends
            // there too, as it erases to the margin.
            if ((rowEndsAtWidth ? 3 : stepCost(run)) < blankBytes) {
                setPen(cell.attr);
                if (rowEndsAtWidth) {
                    append("\x1b[K");
                } else {
                    appendCode(run, 'X');
                }
                return;
            }
        } else if (run > 0 && 2 * stepCost(run) < blankBytes) {
            // A run inside the row: erased in place, then stepped over.
            setPen(cell.attr);
            appendCode(run, 'X');
            appendCode(run, 'C');
            column_ = column = end;
            continue;
        }
        put(cell);
        ++column;
    }
}

std::string_view ScreenEncoder::finalPicture(const ScreenGrid& grid, CursorPosition cursor, int columns) {
    out_.clear();
    const int width = columns > 0 ? std::min(columns, kColumns) : kColumns;
    const int cursorRow = std::clamp(cursor.row, 1, kRows);
    int lastPainted = kRows;
    auto empty = [&](int row) {
        for (int column = 1; column <= width; ++column) {
            const Cell& cell = grid.at(row, column);
            if (!isBlank(cell) || background(cell.attr) != 0) return false;
        }
        return true;
    };
    while (lastPainted >= cursorRow && empty(lastPainted)) --lastPainted;

    // First the 25 lines, scrolled in as the shell's output would be and in
    // the default colours; then back to the first. From there on no line
    // feed scrolls, so the pen can stay across rows. (A terminal of fewer
    // rows scrolls while painting, as the shell's output would.)
    append("\r\x1b[0m");
    for (int row = 1; row < kRows; ++row) out_.push_back('\n');
    appendCode(kRows - 1, 'A');
    pen_ = Pen::Default;
    for (int row = 1; row <= lastPainted; ++row) {
        if (row > 1) append("\r\n");
        paintRow(grid, row, width, columns > 0 && columns <= kColumns);
    }
    // The rest in the terminal's own colours, cleared of whatever the
    // screen held there; then down to row 25, so a short terminal scrolls
    // as far as for the whole picture.
    append("\x1b[0m");
    if (lastPainted < kRows) {
        append(lastPainted > 0 ? "\r\n\x1b[J" : "\r\x1b[J");
        for (int row = lastPainted + 1; row < kRows; ++row) out_.push_back('\n');
    } else {
        out_.push_back('\r');  // the column is unknown after the last row's cells
    }
    if (kRows - cursorRow > 0) appendCode(kRows - cursorRow, 'A');
    if (const int right = std::clamp(cursor.column, 1, width) - 1; right > 0) appendCode(right, 'C');
    known_ = false;  // the alternate screen that held the frames is gone
    row_ = column_ = 0;
    pen_ = Pen::Unknown;
    return out_;
}

}  // namespace zelva
