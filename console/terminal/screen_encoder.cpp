#include "console/terminal/screen_encoder.hpp"

#include <algorithm>

#include "console/cp437.hpp"
#include "console/palette.hpp"
#include "console/terminal/terminal_modes.hpp"

namespace zelva {
namespace {

// The 16 text colours as 256-colour palette indices nearest (by squared RGB
// distance) to the VGA shades. Indices 16-255 are the fixed colour cube and
// grey ramp, which terminal themes leave alone, unlike 0-15; and far more
// terminals and multiplexers carry 256 colours than 24-bit ones, while each
// of these is within one cube step of the VGA colour.
constexpr std::uint8_t kPalette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};
// The text colours' order (blue before red) against the 16-colour codes'
// (red before blue).
constexpr std::uint8_t kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// EL and ED: CSI K, CSI J.
constexpr int kEraseToEndCost = 3;
// A cost no move reaches.
constexpr int kNever = 1 << 20;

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
    if (rows > 0 && (relative_ || rows <= stepCost(rows))) {
        // Line feeds only ever lead to a row of the grid, so none scrolls
        // on the alternate screen; below the shell's output they scroll
        // where the picture needs room, as CUD would not. With output
        // post-processing off they keep the column.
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
    // On the normal screen the picture's rows are not the screen's.
    int best = relative_ ? kNever : absoluteCost(row, column);
    if (row_ != 0) {
        // After the last column the column is unknown (the cursor waits at the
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

int ScreenEncoder::blankTail(const ScreenGrid& grid, int row) const {
    // Erased cells take the pen's colours but never its blink, and show blank.
    const std::uint8_t attr = grid.at(row, width_).attr;
    if (blinks(attr)) return width_ + 1;
    int column = width_ + 1;
    while (column > 1 && isBlankIn(grid.at(row, column - 1), attr)) --column;
    return column;
}

int ScreenEncoder::nextChange(const ScreenGrid& grid, int row, int column) const {
    while (column <= width_ && !changed(grid, row, column)) ++column;
    return column;
}

int ScreenEncoder::writeCost(const ScreenGrid& grid, int row, int column, int end, int* lastChanged,
                             bool every) const {
    // The changed cells, and between two of them the cheaper of a step
    // over the unchanged ones or writing them again (they are in the pen's
    // colours, as the run is blanks of one colour). Every blank is drawn as
    // a space: one byte.
    int cost = 0;
    int last = column - 1;
    int gapBytes = 0;
    for (int c = column; c < end; ++c) {
        if (!every && !changed(grid, row, c)) {
            ++gapBytes;
            continue;
        }
        if (c > last + 1) cost += std::min(gapBytes, stepCost(c - last - 1));
        ++cost;
        gapBytes = 0;
        last = c;
    }
    if (lastChanged) *lastChanged = last;
    return cost;
}

ScreenEncoder::Erase ScreenEncoder::cheapestErase(const ScreenGrid& grid, int row, int column,
                                                  const BlankTails& tails) const {
    // One rule for every erase: it goes out where its bytes, with the move
    // past it it may cost, are fewer than writing the blanks it stands for.
    const std::uint8_t attr = grid.at(row, column).attr;
    int end = column + 1;
    while (end <= width_ && isBlankIn(grid.at(row, end), attr)) ++end;
    const int run = end - column;

    int lastChanged = column;
    int writing = writeCost(grid, row, column, end, &lastChanged);
    if (end <= width_) {
        // Inside the row: both ways go on to the next change, from after
        // the last blank written or from the erase's start.
        const int next = nextChange(grid, row, end);
        if (next > width_) return stepCost(run) < writing ? Erase{Erase::Characters, run} : Erase{};
        const int erasing = stepCost(run) + stepCost(next - column);
        if (next > lastChanged + 1) {
            // Unchanged blanks just before the next change can be written
            // again in place of a step over them.
            int step = stepCost(next - lastChanged - 1);
            if (next == end) step = std::min(step, writeCost(grid, row, lastChanged + 1, end, nullptr, true));
            writing += step;
        }
        return erasing < writing ? Erase{Erase::Characters, run} : Erase{};
    }

    // To the row's end; perhaps, with every row below blank in the same
    // colour, to the screen's.
    if (screenEraseFits_) {
        int lastRow = row;
        while (lastRow < kRows && tails[lastRow + 1] == 1 && grid.at(lastRow + 1, 1).attr == attr) ++lastRow;
        if (lastRow == kRows) {
            // The rows below, until the erase is worth it: at least a line
            // feed to reach each row with a change, and its changed cells.
            int covered = writing;
            for (int r = row + 1; r <= kRows && covered <= kEraseToEndCost; ++r) {
                if (const int cells = writeCost(grid, r, 1, width_ + 1, nullptr); cells > 0)
                    covered += 1 + cells;
            }
            if (kEraseToEndCost < covered) return {Erase::Screen, run};
        }
    }
    if (lineEraseFits_) return kEraseToEndCost < writing ? Erase{Erase::Line, run} : Erase{};
    return stepCost(run) < writing ? Erase{Erase::Characters, run} : Erase{};
}

int ScreenEncoder::writeCell(const ScreenGrid& grid, int row, int column) {
    moveTo(grid, row, column);
    put(grid.at(row, column));
    return column + 1;
}

int ScreenEncoder::drawRow(const ScreenGrid& grid, int row, const BlankTails& tails) {
    int column = nextChange(grid, row, 1);
    while (column <= width_) {
        // Where erased cells do not take the background, blanks are written:
        // no erase goes out while the pen holds a grid colour.
        const Cell& cell = grid.at(row, column);
        const Erase erase = profile_.erasesInBackground && isBlank(cell) && !cell.blinks()
                                ? cheapestErase(grid, row, column, tails)
                                : Erase{};
        if (erase.kind == Erase::None) {
            column = nextChange(grid, row, writeCell(grid, row, column));
            continue;
        }
        moveTo(grid, row, column);
        setPen(grid.at(row, column).attr);
        switch (erase.kind) {
            case Erase::Screen:
                // ED clears the rows below even where nothing changed: they
                // hold the same blanks already.
                append("\x1b[J");
                return kRows;
            case Erase::Line:
                append("\x1b[K");
                return row;
            default:
                // In place, the cursor staying; then on after it.
                appendCode(erase.run, 'X');
                column = nextChange(grid, row, column + erase.run);
                break;
        }
    }
    return row;
}

void ScreenEncoder::clearScreen() {
    // In the default colours, so a larger terminal shows nothing but the
    // grid; the cursor stays where it was.
    append(modes::kClearInDefaults);
    pen_ = Pen::Default;
    row_ = column_ = 0;
}

void ScreenEncoder::setWindow(int rows, int columns) {
    windowRows_ = rows;
    windowColumns_ = columns;
}

std::string_view ScreenEncoder::update(const ScreenGrid& grid) {
    out_.clear();
    // EL and ED reach the window's edges, which are the grid's only in a
    // window of exactly 80 columns (and 25 rows, for ED); in a larger one
    // the margin keeps the terminal's own colours and blanks are erased by
    // count. A window that gives no size is taken to be 80x25.
    width_ = kColumns;
    relative_ = false;
    lineEraseFits_ = windowColumns_ == kColumns || windowColumns_ == 0;
    screenEraseFits_ = lineEraseFits_ && (windowRows_ == kRows || windowRows_ == 0);
    append(modes::kFrameBegin);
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
    append(modes::kFrameEnd);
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
            // The VGA shades themselves, for terminals that take 24-bit colour.
            const std::uint32_t rgb = kVgaPalette[static_cast<std::size_t>(colour)];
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
    // After the last column the cursor waits at the margin (or moves on, on a
    // wider terminal): only CR or a full move is safe after it.
    column_ = column_ < width_ ? column_ + 1 : 0;
}

/*** The picture left on the normal screen ***/

std::string_view ScreenEncoder::finalPicture(const ScreenGrid& grid, CursorPosition cursor, int columns) {
    out_.clear();
    width_ = columns > 0 ? std::min(columns, kColumns) : kColumns;
    // The screen's content is unknown: every cell of the picture's rows is
    // written or erased, as in a full repaint, but only within the picture
    // (EL where the terminal's row ends at its width, no ED).
    known_ = false;
    relative_ = true;
    lineEraseFits_ = columns > 0 && columns <= kColumns;
    screenEraseFits_ = false;
    const int cursorRow = std::clamp(cursor.row, 1, kRows);
    int lastPainted = kRows;
    auto empty = [&](int row) {
        for (int column = 1; column <= width_; ++column) {
            const Cell& cell = grid.at(row, column);
            if (!isBlank(cell) || cell.background() != 0) return false;
        }
        return true;
    };
    while (lastPainted >= cursorRow && empty(lastPainted)) --lastPainted;

    out_.push_back('\r');
    pen_ = Pen::Unknown;
    if (!lineEraseFits_) {
        // A line feed that scrolls may fill the new line in the pen's
        // background; within the picture's width every cell is painted
        // over anyway, but a wider terminal's margin would keep it. There
        // the 25 lines are scrolled in first, in the default colours, and
        // then no line feed scrolls.
        append(modes::kResetPen);
        for (int row = 1; row < kRows; ++row) out_.push_back('\n');
        appendCode(kRows - 1, 'A');
        pen_ = Pen::Default;
    }
    row_ = column_ = 1;
    BlankTails tails;
    tails[kRows + 1] = 1;
    for (int row = 1; row <= kRows; ++row) tails[row] = blankTail(grid, row);
    for (int row = 1; row <= lastPainted; ++row) drawRow(grid, row, tails);

    // The rest in the terminal's own colours, cleared of whatever the
    // screen held there; then down to row 25, so a short terminal scrolls
    // as far as for the whole picture.
    append(modes::kResetPen);
    if (lastPainted < kRows) {
        append(lastPainted > 0 ? "\r\n\x1b[J" : "\r\x1b[J");
        for (int row = lastPainted + 1; row < kRows; ++row) out_.push_back('\n');
    } else {
        out_.push_back('\r');  // the column is unknown after the last row's cells
    }
    if (kRows - cursorRow > 0) appendCode(kRows - cursorRow, 'A');
    if (const int right = std::clamp(cursor.column, 1, width_) - 1; right > 0) appendCode(right, 'C');
    known_ = false;  // the alternate screen that held the frames is gone
    row_ = column_ = 0;
    pen_ = Pen::Unknown;
    width_ = kColumns;
    relative_ = false;
    return out_;
}

}  // namespace zelva
