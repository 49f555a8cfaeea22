// Bytes sent to the terminal for every transition of a full reading: by our
// encoder as the reader runs it, by our encoder repainting the whole screen,
// and by ncurses drawing the same grids. Prints figures; judges nothing.
//
//   zelva_bench_bytes [--each FILE] [--dump INDEX PREFIX]
//     --each: one line per transition into FILE
//     --dump: the bytes of transition INDEX (numbered as by --each) into
//             PREFIX.ours, PREFIX.full and PREFIX.ncurses

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/curses_reference.hpp"
#include "bench/reading.hpp"

namespace zelva::bench {
namespace {

struct Recorded {
    std::string ours;  // every frame the transition wrote
    int frames = 0;
    ScreenGrid grid{};  // on show at its end
    std::string full;
    std::string curses;
};

class RecordingPlatform : public ScriptedPlatform {
public:
    RecordingPlatform(const Reading& reading, std::vector<Recorded>& out)
        : ScriptedPlatform(reading.keys), reading_(reading), out_(out) {}

    void present(const ScreenGrid& grid) override {
        ScriptedPlatform::present(grid);
        current_.append(lastFrame());
    }

    const TextConsole* console = nullptr;
    const ReaderFlow* flow = nullptr;

protected:
    void transitionClosed(std::size_t index, std::size_t, int frames) override {
        // The labels come from the keys alone; make sure the flow agrees.
        if (index >= reading_.transitions.size()) throw ScriptExhausted{};
        const Transition& expected = reading_.transitions[index];
        if (expected.to >= 0 && flow->currentPage() != expected.to) {
            std::fprintf(stderr, "transition %zu: the reader shows page %d, expected %d\n", index,
                         flow->currentPage(), expected.to);
            throw ScriptExhausted{};
        }
        out_.push_back({std::move(current_), frames, console->grid(), {}, {}});
        current_.clear();
    }

private:
    const Reading& reading_;
    std::vector<Recorded>& out_;
    std::string current_;
};

struct Summary {
    int count = 0;
    std::size_t ours = 0, full = 0, curses = 0;
    std::size_t oursMin = SIZE_MAX, oursMax = 0, cursesMin = SIZE_MAX, cursesMax = 0;
    int oursAbove = 0;  // transitions where ours wrote more than ncurses

    void add(const Recorded& r) {
        ++count;
        ours += r.ours.size();
        full += r.full.size();
        curses += r.curses.size();
        oursMin = std::min(oursMin, r.ours.size());
        oursMax = std::max(oursMax, r.ours.size());
        cursesMin = std::min(cursesMin, r.curses.size());
        cursesMax = std::max(cursesMax, r.curses.size());
        if (r.ours.size() > r.curses.size()) ++oursAbove;
    }
};

// Where a transition's bytes go: what each terminal code is for.
enum Use { kText, kMoves, kColours, kErases, kOther, kUses };
constexpr const char* kUseNames[kUses] = {"text", "moves", "colours", "erases", "other"};

struct Uses {
    std::size_t bytes[kUses] = {};
    void add(std::string_view stream) {
        std::size_t i = 0;
        while (i < stream.size()) {
            const auto c = static_cast<unsigned char>(stream[i]);
            if (c == 0x1b && i + 1 < stream.size() && stream[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < stream.size() && (stream[end] < 0x40 || stream[end] > 0x7e)) ++end;
                const char final = end < stream.size() ? stream[end] : 0;
                const bool isPrivate = i + 2 < stream.size() && stream[i + 2] == '?';
                Use use = kOther;
                if (isPrivate) {
                    use = kOther;  // synchronized output and other modes
                } else if (final == 'm') {
                    use = kColours;
                } else if (std::strchr("ABCDEFGHdf`", final)) {
                    use = kMoves;
                } else if (std::strchr("JKX", final)) {
                    use = kErases;
                }
                bytes[use] += end + 1 - i;
                i = end + 1;
            } else if (c == 0x1b) {  // ESC ( B and the like
                bytes[kOther] += std::min<std::size_t>(3, stream.size() - i);
                i += 3;
            } else if (c == '\r' || c == '\n' || c == '\b') {
                ++bytes[kMoves];
                ++i;
            } else {
                ++bytes[kText];
                ++i;
            }
        }
    }
};

double mean(std::size_t total, int count) {
    return count ? static_cast<double>(total) / count : 0.0;
}
double ratio(std::size_t a, std::size_t b) {
    return b ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

bool writeFile(const std::string& path, std::string_view bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

struct Options {
    const char* each = nullptr;
    long dump = -1;
    const char* dumpPrefix = nullptr;
};

int run(const Options& options) {
    const ReaderScreens screens = builtInReaderScreens();
    const Reading reading = fullReading(static_cast<int>(screens.issue.pages.size()));

    std::vector<Recorded> recorded;
    recorded.reserve(reading.transitions.size());
    RecordingPlatform platform(reading, recorded);
    TextConsole console(platform);
    ReaderFlow flow(console, screens);
    platform.console = &console;
    platform.flow = &flow;
    int status = -1;
    try {
        status = flow.run();
    } catch (const ScriptedPlatform::ScriptExhausted&) {
        std::fprintf(stderr, "the reading did not follow its keys\n");
        return 1;
    }
    if (status != 0 || !platform.ended() || recorded.size() != reading.transitions.size()) {
        std::fprintf(stderr, "the reading ended wrongly: status %d, %zu of %zu transitions\n", status,
                     recorded.size(), reading.transitions.size());
        return 1;
    }

    ScreenEncoder repaint;
    CursesReference curses;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        Recorded& r = recorded[i];
        repaint.invalidate();
        r.full = repaint.update(r.grid);
        curses.draw(r.grid, i == 0, &r.curses);
    }

    Summary kinds[kTransitionKinds];
    Summary all;
    Uses oursUses[kTransitionKinds + 1], cursesUses[kTransitionKinds + 1];  // the last: the whole reading
    int multiFrame = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const int kind = static_cast<int>(reading.transitions[i].kind);
        kinds[kind].add(recorded[i]);
        all.add(recorded[i]);
        for (int k : {kind, kTransitionKinds}) {
            oursUses[k].add(recorded[i].ours);
            cursesUses[k].add(recorded[i].curses);
        }
        if (recorded[i].frames > 1) ++multiFrame;
    }

    std::printf(
        "Bytes to the terminal over a full reading: %zu transitions (the title; page 1; forwards to the\n"
        "final page, back to page 1, forwards again; the closing). Mean per transition [min-max].\n"
        "full: our encoder repainting the whole screen. ncurses: the same grids drawn as xterm-256color\n"
        "in the same colour indices (its start-up codes, %zu bytes, left out, as ours are).\n"
        "Each of our frames includes 16 bytes of synchronized-output brackets.\n\n",
        recorded.size(), curses.startBytes());
    std::printf("%-13s %5s %18s %7s %18s %12s %9s\n", "kind", "count", "ours", "full", "ncurses",
                "ours/ncurses", "ours>nc");
    auto line = [](const char* name, const Summary& s) {
        char ours[32], nc[32], above[16];
        std::snprintf(ours, sizeof ours, "%.0f [%zu-%zu]", mean(s.ours, s.count), s.oursMin, s.oursMax);
        std::snprintf(nc, sizeof nc, "%.0f [%zu-%zu]", mean(s.curses, s.count), s.cursesMin, s.cursesMax);
        std::snprintf(above, sizeof above, "%d/%d", s.oursAbove, s.count);
        std::printf("%-13s %5d %18s %7.0f %18s %12.3f %9s\n", name, s.count, ours, mean(s.full, s.count), nc,
                    ratio(s.ours, s.curses), above);
    };
    for (int k = 0; k < kTransitionKinds; ++k) line(kindName(static_cast<TransitionKind>(k)), kinds[k]);
    line("whole reading", all);
    std::printf("\ntotals: ours %zu, full repaint %zu, ncurses %zu bytes\n", all.ours, all.full, all.curses);
    std::printf("after the run, the closing picture on the normal screen: %zu bytes (ncurses leaves none)\n",
                platform.afterRunBytes());
    if (multiFrame) std::printf("note: %d transitions wrote more than one frame\n", multiFrame);

    std::printf(
        "\nWhere the bytes go, mean per transition (moves: cursor codes and CR/LF; erases: EL, ED, ECH;\n"
        "other: synchronized output, character set and the rest):\n");
    std::printf("%-13s %-8s", "kind", "by");
    for (const char* name : kUseNames) std::printf(" %8s", name);
    std::printf("\n");
    for (int k = 0; k <= kTransitionKinds; ++k) {
        const char* name = k < kTransitionKinds ? kindName(static_cast<TransitionKind>(k)) : "whole reading";
        const int count = k < kTransitionKinds ? kinds[k].count : all.count;
        for (const auto& [by, uses] :
             {std::pair{"ours", &oursUses[k]}, std::pair{"ncurses", &cursesUses[k]}}) {
            std::printf("%-13s %-8s", by == std::string_view("ours") ? name : "", by);
            for (std::size_t bytes : uses->bytes) std::printf(" %8.0f", mean(bytes, count));
            std::printf("\n");
        }
    }

    if (options.each) {
        FILE* each = std::fopen(options.each, "w");
        if (!each) {
            std::fprintf(stderr, "cannot write %s\n", options.each);
            return 1;
        }
        std::fprintf(each, "%-4s %-13s %5s %4s %7s %7s %8s %7s\n", "#", "kind", "from", "to", "ours", "full",
                     "ncurses", "ratio");
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            const Recorded& r = recorded[i];
            const Transition& t = reading.transitions[i];
            std::fprintf(each, "%-4zu %-13s %5d %4d %7zu %7zu %8zu %7.3f\n", i, kindName(t.kind), t.from,
                         t.to, r.ours.size(), r.full.size(), r.curses.size(),
                         ratio(r.ours.size(), r.curses.size()));
        }
        std::fclose(each);
        std::printf("each transition: %s\n", options.each);
    }
    if (options.dumpPrefix) {
        if (options.dump < 0 || static_cast<std::size_t>(options.dump) >= recorded.size()) {
            std::fprintf(stderr, "no transition %ld\n", options.dump);
            return 1;
        }
        const Recorded& r = recorded[static_cast<std::size_t>(options.dump)];
        const std::string prefix = options.dumpPrefix;
        if (!writeFile(prefix + ".ours", r.ours) || !writeFile(prefix + ".full", r.full) ||
            !writeFile(prefix + ".ncurses", r.curses)) {
            std::fprintf(stderr, "cannot write %s.*\n", options.dumpPrefix);
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace zelva::bench

int main(int argc, char** argv) {
    zelva::bench::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--each") == 0 && i + 1 < argc) {
            options.each = argv[++i];
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 2 < argc) {
            options.dump = std::strtol(argv[i + 1], nullptr, 10);
            options.dumpPrefix = argv[i + 2];
            i += 2;
        } else {
            std::fprintf(stderr, "usage: %s [--each FILE] [--dump INDEX PREFIX]\n", argv[0]);
            return 2;
        }
    }
    return zelva::bench::run(options);
}
