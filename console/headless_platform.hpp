#pragma once
// A platform with no screen: keys are queued by the caller, the grid is read
// straight from the console. Used by the tests and the benchmarks.

#include <deque>
#include <initializer_list>

#include "console/platform.hpp"

namespace zelva {

class HeadlessPlatform : public Platform {
public:
    void queue(KeyEvent key) { keys_.push_back(key); }
    void queue(std::initializer_list<KeyEvent> keys) { keys_.insert(keys_.end(), keys); }
    std::size_t pendingKeys() const { return keys_.size(); }

    void present(const ScreenGrid& grid) override {
        shown = grid;
        ++presents;
    }
    std::optional<KeyEvent> takeKey() override {
        if (keys_.empty()) return std::nullopt;
        KeyEvent key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void waitForInput() override {
        ++waits;
        // With nothing queued nothing will ever arrive: a run waiting here
        // would hang, so the wait ends the run instead.
        if (!keys_.empty()) return;
        if (keysWhileWaiting.empty()) throw NoMoreInput{};
        keys_.insert(keys_.end(), keysWhileWaiting.begin(), keysWhileWaiting.end());
        keysWhileWaiting.clear();
    }
    void beep() override { ++beeps; }
    void pause() override { ++pauses; }
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override {
        shown = grid;
        ended = true;
        endCursor = cursor;
    }

    struct NoMoreInput {};

    // Keys that arrive once the program waits with nothing queued.
    std::deque<KeyEvent> keysWhileWaiting;
    ScreenGrid shown{};
    int presents = 0;
    int waits = 0;
    int beeps = 0;
    int pauses = 0;
    bool ended = false;
    CursorPosition endCursor{};

private:
    std::deque<KeyEvent> keys_;
};

}  // namespace zelva
