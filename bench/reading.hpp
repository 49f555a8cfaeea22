#pragma once
// What the benchmarks share: the built-in screens, the keys of a full
// reading with the transition each key poll closes, and platforms that show
// the console through the real ScreenEncoder instead of a terminal.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "console/terminal/screen_encoder.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"

namespace zelva::bench {

enum class TransitionKind { Title, TitleToPage, PageForward, FinalPage, PageBack, Closing };
inline constexpr int kTransitionKinds = 6;
const char* kindName(TransitionKind kind);

// Page positions count from 1; 0 is the title, -1 the closing picture.
struct Transition {
    TransitionKind kind;
    int from;
    int to;
};

// A full reading of `pages` pages (the last is the final page): a key past
// the title, Enter up to the final page, Esc back to page 1, Enter up to the
// final page again and once more to leave. transitions[i] is what the i-th
// key poll closes; the last one, the closing, ends with the run.
struct Reading {
    std::vector<KeyEvent> keys;
    std::vector<Transition> transitions;
};
Reading fullReading(int pages);

// Encodes every presented grid as the terminal platform would and counts
// the bytes; keys come from the subclass. Allocates only when constructed.
class EncodingPlatform : public Platform {
public:
    void present(const ScreenGrid& grid) override {
        last_ = encoder_.update(grid);
        bytes_ += last_.size();
        if (!last_.empty()) ++frames_;
    }
    void waitForInput() override {}
    void beep() override {}
    void pause() override {}
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override {
        afterRun_ = encoder_.finalPicture(grid, cursor, kColumns).size();
        ended_ = true;
    }

    ScreenEncoder& encoder() { return encoder_; }
    // The bytes of the last present (empty when nothing changed), valid
    // until the next one.
    std::string_view lastFrame() const { return last_; }
    std::size_t bytes() const { return bytes_; }
    int frames() const { return frames_; }
    // The picture written onto the normal screen after the run.
    std::size_t afterRunBytes() const { return afterRun_; }
    bool ended() const { return ended_; }

protected:
    ScreenEncoder encoder_;
    std::string_view last_;
    std::size_t bytes_ = 0;
    int frames_ = 0;
    std::size_t afterRun_ = 0;
    bool ended_ = false;
};

// Plays a Reading's keys and reports each transition as it closes: at each
// key poll, and at the end of the run for the closing.
class ScriptedPlatform : public EncodingPlatform {
public:
    explicit ScriptedPlatform(std::span<const KeyEvent> keys) : keys_(keys) {}

    std::optional<KeyEvent> takeKey() override {
        close();
        if (next_ == keys_.size()) throw ScriptExhausted{};  // the flow took more keys than a reading has
        return keys_[next_++];
    }
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override {
        close();
        EncodingPlatform::endRun(grid, cursor);
    }
    // Starts the same keys again with the terminal's content unknown.
    void restart() {
        next_ = 0;
        closed_ = 0;
        encoder_.invalidate();
    }

    struct ScriptExhausted {};

protected:
    // `bytes` and `frames` are what the transition wrote; what it left on
    // show is the console's grid.
    virtual void transitionClosed(std::size_t /*index*/, std::size_t /*bytes*/, int /*frames*/) {}

private:
    void close() {
        transitionClosed(closed_++, bytes_ - bytesAtLast_, frames_ - framesAtLast_);
        bytesAtLast_ = bytes_;
        framesAtLast_ = frames_;
    }

    std::span<const KeyEvent> keys_;
    std::size_t next_ = 0;
    std::size_t closed_ = 0;
    std::size_t bytesAtLast_ = 0;
    int framesAtLast_ = 0;
};

}  // namespace zelva::bench
