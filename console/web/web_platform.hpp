#pragma once
// The console in a web page: the grid drawn by the VGA rasterizer onto the
// page's canvas, the screen's text in the page's text layer, keys from the
// page's keyboard events and touch buttons. Built with emscripten: the
// program runs on a stack of its own (runInBrowser), and waiting for a key
// hands the browser its thread back until the page has one, so nothing runs
// while a page waits.

#include <optional>

#include "console/platform.hpp"
#include "console/vga/vga_raster.hpp"

namespace zelva {

// Runs `program` on a stack of its own (an emscripten fiber, over Asyncify),
// where a wait for a key or a pause returns the thread to the browser and
// the event that ends it resumes the program where it waited: its code
// stays a plain loop. Returns at the program's first wait, or its end.
// Every wait's state lives in buffers of ours: nothing is allocated.
void runInBrowser(void (*program)());

class WebPlatform final : public Platform {
public:
    // One per page: the page's blink timer calls the latest one.
    WebPlatform();
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    void present(const ScreenGrid& grid) override;
    std::optional<KeyEvent> takeKey() override;
    void waitForInput() override;
    void beep() override;
    void pause() override;
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override;

    // One step of the blinks, from the page's timer; it runs only while
    // something on the screen blinks.
    void blinkTick();

private:
    void show(const ScreenGrid& grid, std::optional<CursorPosition> cursor);
    void redrawBlinking();
    void updateBlinkTimer();

    ScreenGrid shown_{};
    bool anythingShown_ = false;
    std::optional<CursorPosition> cursor_;
    BlinkPhase phase_{};
    bool glyphsBlink_ = false;
    int blinkPeriod_ = 0;  // ms; 0 while nothing blinks
    unsigned ticks_ = 0;
};

}  // namespace zelva
