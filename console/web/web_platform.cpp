#include "console/web/web_platform.hpp"

#include <emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/cp437.hpp"
#include "console/web/dom_keys.hpp"

// The page's side (web/page.js) is reached through two globals: zelvaInput,
// the key queue the page fills from its first script on, and zelvaScreen,
// the canvas and the text layer.

// clang-format off
EM_JS(void, zelva_js_draw, (const std::uint8_t* frame, int x, int y, int width, int height), {
    zelvaScreen.draw(HEAPU8.buffer, frame, x, y, width, height);
});
EM_JS(void, zelva_js_row, (int row, const char* text, int length), {
    zelvaScreen.row(row, UTF8ToString(text, length));
});
EM_JS(void, zelva_js_blink, (int periodMs), {
    zelvaScreen.blink(periodMs);
});
EM_JS(void, zelva_js_end, (), {
    zelvaInput.end();
    zelvaScreen.end();
});
EM_JS(int, zelva_js_take_key, (char* key, int keySize, char* code, int codeSize), {
    const event = zelvaInput.take();
    if (!event) return -1;
    stringToUTF8(event.key, key, keySize);
    stringToUTF8(event.code, code, codeSize);
    return event.modifiers;
});
EM_JS(void, zelva_js_resume_on_key, (), {
    zelvaInput.wait().then(function() { Module._zelva_resume(); });
});
EM_JS(void, zelva_js_resume_after, (int ms), {
    setTimeout(function() { Module._zelva_resume(); }, ms);
});
// clang-format on

extern "C" void zelva_resume();

namespace zelva {
namespace {

// The frame the canvas shows, in wasm memory where the page's ImageData
// looks at it: cells are painted here and only their rectangle is copied.
alignas(16) std::array<std::uint8_t, kFrameBytes> gFrame;

WebPlatform* gActive = nullptr;

// The program's own stack, and where its frames are kept while it waits.
alignas(16) std::array<std::byte, 256 * 1024> gProgramStack;
alignas(16) std::array<std::byte, 16 * 1024> gProgramFrames;
alignas(16) std::array<std::byte, 1024> gBrowserFrames;
emscripten_fiber_t gProgram;
emscripten_fiber_t gBrowser;  // whoever handed the program the thread: main, then each event
void (*gProgramBody)() = nullptr;

void runProgram(void*) {
    gProgramBody();
    // Over: nothing resumes it again.
    for (;;) emscripten_fiber_swap(&gProgram, &gBrowser);
}

// Back to the browser; the next zelva_resume() returns from here.
void suspend() {
    emscripten_fiber_swap(&gProgram, &gBrowser);
}

constexpr int kPauseMs = 500;

// Cells painted since the last copy to the canvas, as one rectangle.
struct DirtyRect {
    int top = kRows + 1, bottom = 0, left = kColumns + 1, right = 0;
    void add(int row, int column) {
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, column);
        right = std::max(right, column);
    }
    void copyToCanvas() const {
        if (bottom == 0) return;
        zelva_js_draw(gFrame.data(), (left - 1) * kCellWidth, (top - 1) * kCellHeight,
                      (right - left + 1) * kCellWidth, (bottom - top + 1) * kCellHeight);
    }
};

void showRowText(const ScreenGrid& grid, int row) {
    std::array<char, kColumns * 3> text;  // at most three UTF-8 bytes a glyph
    std::size_t length = 0;
    for (int column = 1; column <= kColumns; ++column) {
        for (char byte : cp437::displayUtf8(grid.at(row, column).glyph)) text[length++] = byte;
    }
    zelva_js_row(row, text.data(), static_cast<int>(length));
}

}  // namespace

void runInBrowser(void (*program)()) {
    gProgramBody = program;
    emscripten_fiber_init(&gProgram, runProgram, nullptr, gProgramStack.data(), gProgramStack.size(),
                          gProgramFrames.data(), gProgramFrames.size());
    zelva_resume();
}

WebPlatform::WebPlatform() {
    gActive = this;
}

WebPlatform::~WebPlatform() {
    if (gActive == this) gActive = nullptr;
}

void WebPlatform::present(const ScreenGrid& grid) {
    show(grid, std::nullopt);  // the cursor is not shown while the reader runs
}

void WebPlatform::show(const ScreenGrid& grid, std::optional<CursorPosition> cursor) {
    const bool glyphsBlink = anyBlinking(grid);
    const int period = cursor ? kCursorBlinkMs : glyphsBlink ? kGlyphBlinkMs : 0;
    // A blink that starts or changes its pace starts from its shown phase.
    const bool restartBlink = period != blinkPeriod_ && !(phase_ == BlinkPhase{});
    if (period != blinkPeriod_) {
        phase_ = {};
        ticks_ = 0;
    }

    DirtyRect dirty;
    bool rowChanged[kRows] = {};
    const auto isCursor = [](std::optional<CursorPosition> at, int row, int column) {
        return at && at->row == row && at->column == column;
    };
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = grid.at(row, column);
            const Cell& was = shown_.at(row, column);
            const bool glyphChanged = !anythingShown_ || cell.glyph != was.glyph;
            const bool repaint =
                glyphChanged || cell.attr != was.attr ||
                (cursor != cursor_ && (isCursor(cursor, row, column) || isCursor(cursor_, row, column))) ||
                (restartBlink && (cell.blinks() || isCursor(cursor, row, column)));
            if (!repaint) continue;
            rasterizeCell(grid, row, column, cursor, phase_, gFrame);
            dirty.add(row, column);
            if (glyphChanged) rowChanged[row - 1] = true;
        }
    }
    shown_ = grid;
    cursor_ = cursor;
    anythingShown_ = true;
    glyphsBlink_ = glyphsBlink;
    dirty.copyToCanvas();
    for (int row = 1; row <= kRows; ++row) {
        if (rowChanged[row - 1]) showRowText(grid, row);
    }
    if (period != blinkPeriod_) {
        blinkPeriod_ = period;
        zelva_js_blink(period);
    }
}

void WebPlatform::blinkTick() {
    ++ticks_;
    if (cursor_) {
        // The cursor toggles every tick, blinking glyphs every second one.
        phase_.cursorShown = !phase_.cursorShown;
        if (glyphsBlink_ && ticks_ % 2 == 0) phase_.glyphsShown = !phase_.glyphsShown;
    } else {
        phase_.glyphsShown = !phase_.glyphsShown;
    }
    DirtyRect dirty;
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const bool cursorHere = cursor_ && cursor_->row == row && cursor_->column == column;
            if (!cursorHere && !shown_.at(row, column).blinks()) continue;
            rasterizeCell(shown_, row, column, cursor_, phase_, gFrame);
            dirty.add(row, column);
        }
    }
    dirty.copyToCanvas();
}

std::optional<KeyEvent> WebPlatform::takeKey() {
    // The page keeps every key event in order, from before the program
    // started; the ones that are no key are passed over here.
    char key[64];
    char code[64];
    for (;;) {
        const int modifiers = zelva_js_take_key(key, sizeof key, code, sizeof code);
        if (modifiers < 0) return std::nullopt;
        if (auto event = keyEventFor(domKeyEvent(key, code, modifiers))) return event;
    }
}

void WebPlatform::waitForInput() {
    zelva_js_resume_on_key();
    suspend();
}

void WebPlatform::beep() {
    // Silent: no text of the issue rings the bell, and a page that sounds
    // unasked is worse than one that does not.
}

void WebPlatform::pause() {
    zelva_js_resume_after(kPauseMs);
    suspend();
}

void WebPlatform::endRun(const ScreenGrid& grid, CursorPosition cursor) {
    show(grid, cursor);
    zelva_js_end();
}

}  // namespace zelva

extern "C" EMSCRIPTEN_KEEPALIVE void zelva_blink_tick() {
    if (zelva::gActive) zelva::gActive->blinkTick();
}

// The program goes on from its wait (the page calls it for the key, or at
// the pause's end) and returns at its next one.
extern "C" EMSCRIPTEN_KEEPALIVE void zelva_resume() {
    emscripten_fiber_init_from_current_context(&zelva::gBrowser, zelva::gBrowserFrames.data(),
                                               zelva::gBrowserFrames.size());
    emscripten_fiber_swap(&zelva::gBrowser, &zelva::gProgram);
}
