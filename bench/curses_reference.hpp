#pragma once
// The reference for the byte counts: ncurses drawing the same grids to a
// terminal type of the kind a profile stands for, in the same colours as our
// encoder asks for in that profile's form. Kept behind this plain interface
// so curses macros stay in one source file.

#include <cstddef>
#include <memory>
#include <string>

#include "console/screen_grid.hpp"
#include "console/terminal/terminal_profile.hpp"

namespace zelva::bench {

class CursesReference {
public:
    // An 80x25 screen of terminal type `terminal` writing into an in-memory
    // file, its colour pairs in `form`. Exits the process with a message when
    // curses cannot be set up that way.
    CursesReference(const char* terminal, ColourForm form);
    ~CursesReference();
    CursesReference(const CursesReference&) = delete;
    CursesReference& operator=(const CursesReference&) = delete;

    // Bytes curses writes to bring its terminal to `grid`, kept in `bytes`
    // when given. `fromUnknown` clears first, like our encoder's first frame.
    std::size_t draw(const ScreenGrid& grid, bool fromUnknown, std::string* bytes = nullptr);
    // Bytes written when curses took over the terminal (alternate screen,
    // cursor hidden): our figures leave those codes out as well.
    std::size_t startBytes() const { return startBytes_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::size_t startBytes_ = 0;
};

}  // namespace zelva::bench
