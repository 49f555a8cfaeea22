// CPU per screen: playing a script onto a TextConsole and flushing it
// through the ScreenEncoder, as the reader does, into a byte counter.

#include <benchmark/benchmark.h>

#include "bench/reading.hpp"
#include "script/player.hpp"

namespace zelva::bench {
namespace {

const ReaderScreens kScreens = builtInReaderScreens();

class SinkPlatform : public EncodingPlatform {
public:
    std::optional<KeyEvent> takeKey() override { return std::nullopt; }
};

// A picture played and flushed as a whole frame, as the title always is
// and as any screen is after a repaint.
void picture(benchmark::State& state, const ScreenScript& script) {
    SinkPlatform sink;
    TextConsole console(sink);
    for (auto _ : state) {
        play(script, console);
        sink.encoder().invalidate();
        console.pollKey();  // shows everything drawn before it takes a key
    }
    benchmark::DoNotOptimize(sink.bytes());
    state.counters["bytes/screen"] =
        static_cast<double>(sink.bytes()) / static_cast<double>(state.iterations());
}
void BM_TitlePicture(benchmark::State& state) {
    picture(state, kScreens.title);
}
void BM_FramePicture(benchmark::State& state) {
    picture(state, kScreens.frame);
}
void BM_ClosingPicture(benchmark::State& state) {
    picture(state, kScreens.closing);
}
BENCHMARK(BM_TitlePicture);
BENCHMARK(BM_FramePicture);
BENCHMARK(BM_ClosingPicture);

// Page turns through the real ReaderFlow: body, frame and fields played,
// then the difference from the page before encoded. Each key poll ends one
// iteration; the pages go forwards to the final page and back, over and over.
class PageTurnPlatform : public EncodingPlatform {
public:
    PageTurnPlatform(benchmark::State& state, int pages, bool repaint)
        : state_(state), pages_(pages), repaint_(repaint) {}

    void present(const ScreenGrid& grid) override {
        if (repaint_) encoder_.invalidate();
        EncodingPlatform::present(grid);
    }
    std::optional<KeyEvent> takeKey() override {
        if (position_ == 0) {  // the title: not timed
            position_ = 1;
            return typed(' ');
        }
        if (!state_.KeepRunning()) return typed('`');  // leave
        if (position_ == pages_) forward_ = false;
        if (position_ == 1) forward_ = true;
        position_ += forward_ ? 1 : -1;
        return pressed(forward_ ? Key::Enter : Key::Escape);
    }

private:
    benchmark::State& state_;
    int pages_;
    bool repaint_;
    int position_ = 0;
    bool forward_ = true;
};

void pageTurns(benchmark::State& state, bool repaint) {
    PageTurnPlatform platform(state, static_cast<int>(kScreens.issue.pages.size()), repaint);
    TextConsole console(platform);
    ReaderFlow(console, kScreens).run();
    state.counters["bytes/screen"] =
        static_cast<double>(platform.bytes()) / static_cast<double>(state.iterations());
}
void BM_PageTurn(benchmark::State& state) {
    pageTurns(state, false);
}
void BM_PageTurnFullRepaint(benchmark::State& state) {
    pageTurns(state, true);
}
BENCHMARK(BM_PageTurn);
BENCHMARK(BM_PageTurnFullRepaint);

// The whole reading path of fullReading(): the title, 163 page turns and the
// closing, with the after-run picture, from a fresh console each time.
void BM_FullReading(benchmark::State& state) {
    const Reading reading = fullReading(static_cast<int>(kScreens.issue.pages.size()));
    ScriptedPlatform platform(reading.keys);
    for (auto _ : state) {
        platform.restart();
        TextConsole console(platform);
        benchmark::DoNotOptimize(ReaderFlow(console, kScreens).run());
    }
    const double screens = static_cast<double>(reading.transitions.size());
    state.counters["screens"] = screens;
    state.counters["ns/screen"] =
        benchmark::Counter(screens * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullReading)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelva::bench

BENCHMARK_MAIN();
