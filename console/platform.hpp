#pragma once
// The seam between the console's model and whatever shows it. The console
// keeps the grid and every rule; a platform only shows cells, reports keys,
// waits, beeps, and hands the screen back at the end.

#include <optional>

#include "console/key_event.hpp"
#include "console/screen_grid.hpp"

namespace zelva {

class Platform {
public:
    virtual ~Platform() = default;

    // Show the grid. Called with the whole grid whenever it changed since the
    // last call; the platform decides which cells really need writing.
    virtual void present(const ScreenGrid& grid) = 0;

    // The oldest key typed and not yet taken, or nothing. Never blocks.
    virtual std::optional<KeyEvent> takeKey() = 0;

    // Block until a key may be waiting (or something else needs the
    // platform's attention). Returning early is always allowed.
    virtual void waitForInput() = 0;

    virtual void beep() = 0;

    // Sleep briefly; used before the fatal report's key wait.
    virtual void pause() = 0;

    // The run is over: leave `grid` on show, cursor visible at `cursor`.
    virtual void endRun(const ScreenGrid& grid, CursorPosition cursor) = 0;
};

}  // namespace zelva
