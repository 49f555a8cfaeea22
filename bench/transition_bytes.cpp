// Bytes sent to the terminal for every transition of a full reading, for
// each terminal profile: by our encoder as the reader runs it, by our
// encoder repainting the whole screen, and by ncurses drawing the same grids
// for a terminal type of the same kind. Prints figures; judges nothing.
//
//   zelva_bench_bytes [--profile N] [--each FILE] [--dump INDEX PREFIX]
//     --profile: which profile (numbered as printed, from 0, the default
//                profile) the bytes per use, --each and --dump are about
//     --each: one line per transition into FILE
//     --dump: the bytes of transition INDEX (numbered as by --each) into
//             PREFIX.ours, PREFIX.full and PREFIX.ncurses

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/curses_reference.hpp"
#include "bench/reading.hpp"

namespace zelva::bench {
namespace {

// Measures one scripted reading per terminal profile, keeping each transition's bytes together
// with the grid it leaves on show, so that two rival drawings can be made from exactly the same
// pictures. `record` runs the reader on a TransitionRecorder, then replays the stored grids in
// order through a second encoder and through ncurses. Entries match `reading.transitions` by
// index, and that index supplies the kinds and page numbers in every table. `run` records all
// profiles before it prints, then sums sizes with `printProfile`, sorts bytes by purpose with
// `printUses`, and writes the optional files from the chosen profile alone.
struct Recorded {
    std::string ours;  // every frame the transition wrote
    int frames = 0;
    ScreenGrid grid{};  // on show at its end
    std::string full;
    std::string curses;
};

// Stands in for the terminal while the reader runs: frames pile up in `current_` until the base
// class reports a transition closed, and then become one Recorded entry. It holds references to
// the reading and the output vector, so both must outlive it.
class TransitionRecorder : public ScriptedPlatform {
public:
    TransitionRecorder(const Reading& reading, std::vector<Recorded>& out)
        : ScriptedPlatform(reading.keys), reading_(reading), out_(out) {}

    // The base call has to come first, since `lastFrame()` is read straight after it. Appending
    // rather than assigning keeps all the frames when one transition presents several times.
    void present(const ScreenGrid& grid) override {
        ScriptedPlatform::present(grid);
        current_.append(lastFrame());
    }

    // Set by `record` after construction, because the console is itself built on this platform and
    // the flow on the console. Both must be set before the flow runs, as `transitionClosed`
    // dereferences them without a check.
    const TextConsole* console = nullptr;
    const ReaderFlow* flow = nullptr;

protected:
    void transitionClosed(std::size_t index, std::size_t, int frames) override {
        // The labels come from the keys alone; make sure the flow agrees.
        if (index >= reading_.transitions.size()) throw ScriptExhausted{};
        const Transition& expected = reading_.transitions[index];
        // A negative `to` means the transition has no page to compare, so the check is skipped. On
        // a mismatch the exception unwinds the whole run and `record` returns false, so no figures
        // are printed under wrong labels.
        if (expected.to >= 0 && flow->currentPage() != expected.to) {
            std::fprintf(stderr, "transition %zu: the reader shows page %d, expected %d\n", index,
                         flow->currentPage(), expected.to);
            throw ScriptExhausted{};
        }
        // The grid is taken now because the next transition will change it. The last two strings
        // stay empty until `record` replays the grids after the run.
        out_.push_back({std::move(current_), frames, console->grid(), {}, {}});
        // A moved-from string has an unspecified value, so it is cleared explicitly before the
        // next transition's frames are appended.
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
    // The minimums start at the largest value so that the first transition added always replaces
    // them.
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
        // Ties do not count: 120 bytes against 120 leaves the counter alone, 121 against 120
        // raises it.
        if (r.ours.size() > r.curses.size()) ++oursAbove;
    }
};

// Where a transition's bytes go: what each terminal code is for.
enum Use { kText, kMoves, kColours, kErases, kOther, kUses };
constexpr const char* kUseNames[kUses] = {"text", "moves", "colours", "erases", "other"};

// Byte totals by purpose, added up over as many streams as are passed to `add`. Dividing by the
// number of transitions is left to `printUses`.
struct Uses {
    std::size_t bytes[kUses] = {};
    // Walks the stream once and charges a whole escape sequence to one use. ESC [ 0 ; 1 m at i = 0
    // stops with `end` at 5, adds 6 bytes to colours and goes on at 6. Text is counted in bytes,
    // not characters, so a glyph of three UTF-8 bytes adds 3.
    void add(std::string_view stream) {
        std::size_t i = 0;
        while (i < stream.size()) {
            const auto c = static_cast<unsigned char>(stream[i]);
            if (c == 0x1b && i + 1 < stream.size() && stream[i + 1] == '[') {
                // Parameters start after ESC and the bracket. A byte from 0x40 to 0x7e ends the
                // sequence, and that final byte tells what the code does.
                std::size_t end = i + 2;
                while (end < stream.size() && (stream[end] < 0x40 || stream[end] > 0x7e)) ++end;
                const char final = end < stream.size() ? stream[end] : 0;
                // The question mark is tested before the final byte, so a private sequence ending
                // in J or K is not taken for an ordinary erase. ESC [ ? 2026 h is 8 bytes, and
                // with its closing partner makes the 16 bytes of brackets per frame.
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
                // The count is capped at what is left of the stream. The index may then step past
                // the end, which simply finishes the loop.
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

// The profiles, each beside the ncurses terminal type that describes the
// same kind of terminal: the same colour form and the same erase behaviour
// (bce or not). Debian's ncurses-base and ncurses-term carry them all.
// The 16-colour types send exactly the 16-colour codes ours do: the linux
// entry has only 8 colours (bright ones by bold, one pair short of 64),
// and linux-16color cannot combine blink with colour.
struct ProfileRun {
    const char* name;
    TerminalProfile profile;
    const char* terminal;
};
constexpr ProfileRun kProfiles[] = {
    {"256 colours, erased cells take the background", {ColourForm::Palette256, true}, "xterm-256color"},
    {"256 colours, erased cells do not", {ColourForm::Palette256, false}, "screen-256color"},
    {"16 colours, erased cells take the background", {ColourForm::Basic16, true}, "xterm-16color"},
    {"16 colours, erased cells do not", {ColourForm::Basic16, false}, "screen-16color"},
    {"24-bit colour, erased cells take the background", {ColourForm::Direct, true}, "xterm-direct"},
    {"24-bit colour, erased cells do not", {ColourForm::Direct, false}, "tmux-direct"},
};
// Sizes the results in `run` and bounds --profile in `main`, so adding a row to the table above is
// enough to extend both.
constexpr int kProfileCount = static_cast<int>(std::size(kProfiles));

bool isPageTurn(TransitionKind kind) {
    return kind == TransitionKind::PageForward || kind == TransitionKind::FinalPage ||
           kind == TransitionKind::PageBack;
}

// An empty group gives 0 instead of a division by zero, as does `ratio` when its divisor is 0.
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
    // `fclose` stands on the left of && so that the file is closed even after a short write. Its
    // result matters too, because buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

struct Options {
    int profile = 0;
    const char* each = nullptr;
    // -1 is out of range for `run`, but it is looked at only when `dumpPrefix` is set.
    long dump = -1;
    const char* dumpPrefix = nullptr;
};

// One full reading in one profile, and the same grids drawn by ncurses.
struct ProfileResult {
    // One entry per transition, in the same order as `reading.transitions`; `record` refuses a
    // result whose count differs.
    std::vector<Recorded> recorded;
    std::size_t afterRun = 0;     // the closing picture on the normal screen
    std::size_t cursesStart = 0;  // ncurses' start-up codes, left out
};

// Fills `out` in two passes: the live run yields `ours` and the grids, the replay yields `full`
// and `curses`. On false, `out` may be partly filled and should not be used.
bool record(const ReaderScreens& screens, const Reading& reading, const ProfileRun& run, ProfileResult& out) {
    out.recorded.reserve(reading.transitions.size());
    TransitionRecorder platform(reading, out.recorded);
    // The profile is set before the console and flow exist, so every frame of the run is encoded
    // for it.
    platform.encoder().setProfile(run.profile);
    TextConsole console(platform);
    ReaderFlow flow(console, screens);
    platform.console = &console;
    platform.flow = &flow;
    int status = -1;
    try {
        status = flow.run();
    } catch (const ScriptedPlatform::ScriptExhausted&) {
        std::fprintf(stderr, "the reading did not follow its keys\n");
        return false;
    }
    // Returning from `run` is not enough: the status must be 0, the platform must have seen the
    // end of the run, and each expected transition must have closed. A missing one would leave
    // later code indexing two lists of different length.
    if (status != 0 || !platform.ended() || out.recorded.size() != reading.transitions.size()) {
        std::fprintf(stderr, "the reading ended wrongly: status %d, %zu of %zu transitions\n", status,
                     out.recorded.size(), reading.transitions.size());
        return false;
    }
    out.afterRun = platform.afterRunBytes();

    ScreenEncoder repaint;
    repaint.setProfile(run.profile);
    CursesReference curses(run.terminal, run.profile.colours);
    out.cursesStart = curses.startBytes();
    for (std::size_t i = 0; i < out.recorded.size(); ++i) {
        Recorded& r = out.recorded[i];
        // Forgetting the previous picture before each update makes `full` the cost of painting
        // this grid from nothing, whatever came before it.
        repaint.invalidate();
        r.full = repaint.update(r.grid);
        // ncurses sends the difference from what it last drew, so one CursesReference must see the
        // grids in recorded order. The flag is true for the first grid only.
        curses.draw(r.grid, i == 0, &r.curses);
    }
    return true;
}

void printTableHead() {
    std::printf("%-13s %5s %18s %7s %18s %12s %9s\n", "kind", "count", "ours", "full", "ncurses",
                "ours/ncurses", "ours>nc");
}

// The bracketed ranges are formatted into buffers first so that each can be padded as one column.
// The ratio divides totals, not per-transition ratios: ours 10 and 300 against 20 and 200 gives
// 310/220 = 1.409, with 1/2 in the last column.
void printLine(const char* name, const Summary& s) {
    char ours[32], nc[32], above[16];
    std::snprintf(ours, sizeof ours, "%.0f [%zu-%zu]", mean(s.ours, s.count), s.oursMin, s.oursMax);
    std::snprintf(nc, sizeof nc, "%.0f [%zu-%zu]", mean(s.curses, s.count), s.cursesMin, s.cursesMax);
    std::snprintf(above, sizeof above, "%d/%d", s.oursAbove, s.count);
    std::printf("%-13s %5d %18s %7.0f %18s %12.3f %9s\n", name, s.count, ours, mean(s.full, s.count), nc,
                ratio(s.ours, s.curses), above);
}

// The table of one profile: each kind, the page turns together, the whole.
void printProfile(const Reading& reading, const ProfileResult& result) {
    Summary kinds[kTransitionKinds];
    Summary turns, all;
    for (std::size_t i = 0; i < result.recorded.size(); ++i) {
        const TransitionKind kind = reading.transitions[i].kind;
        // The kind serves directly as an array index, so its values must run from 0 to
        // kTransitionKinds - 1.
        kinds[static_cast<int>(kind)].add(result.recorded[i]);
        // A page turn is added to its kind, to `turns` and to `all`, so the printed rows overlap
        // and must not be summed.
        if (isPageTurn(kind)) turns.add(result.recorded[i]);
        all.add(result.recorded[i]);
    }
    printTableHead();
    for (int k = 0; k < kTransitionKinds; ++k) printLine(kindName(static_cast<TransitionKind>(k)), kinds[k]);
    printLine("page turns", turns);
    printLine("whole reading", all);
    std::printf(
        "totals: ours %zu, full repaint %zu, ncurses %zu bytes; the closing picture on the normal screen "
        "after the run: %zu bytes\n",
        all.ours, all.full, all.curses, result.afterRun);
}

// Where the bytes of one profile go, for ours and ncurses side by side.
void printUses(const Reading& reading, const ProfileResult& result) {
    Uses oursUses[kTransitionKinds + 1], cursesUses[kTransitionKinds + 1];  // the last: the whole reading
    int counts[kTransitionKinds + 1] = {};
    for (std::size_t i = 0; i < result.recorded.size(); ++i) {
        const int kind = static_cast<int>(reading.transitions[i].kind);
        // Each transition counts twice, once under its kind and once in the extra last slot, which
        // gives the whole-reading row without a second pass.
        for (int k : {kind, kTransitionKinds}) {
            oursUses[k].add(result.recorded[i].ours);
            cursesUses[k].add(result.recorded[i].curses);
            ++counts[k];
        }
    }
    std::printf(
        "Where the bytes go, mean per transition (moves: cursor codes and CR/LF; erases: EL, ED, ECH;\n"
        "other: synchronized output, character set and the rest):\n");
    std::printf("%-13s %-8s", "kind", "by");
    for (const char* name : kUseNames) std::printf(" %8s", name);
    std::printf("\n");
    for (int k = 0; k <= kTransitionKinds; ++k) {
        const char* name = k < kTransitionKinds ? kindName(static_cast<TransitionKind>(k)) : "whole reading";
        for (const auto& [by, uses] :
             {std::pair{"ours", &oursUses[k]}, std::pair{"ncurses", &cursesUses[k]}}) {
            // Comparing through string_view compares the text; two plain char pointers would
            // compare addresses. The kind is printed on the first row of each pair only.
            std::printf("%-13s %-8s", by == std::string_view("ours") ? name : "", by);
            for (std::size_t bytes : uses->bytes) std::printf(" %8.0f", mean(bytes, counts[k]));
            std::printf("\n");
        }
    }
}

// Returns the process exit status: 0 when all was written, 1 when a reading or an output file
// failed. `options.profile` must already be in range, which `main` checks.
int run(const Options& options) {
    const ReaderScreens screens = builtInReaderScreens();
    // The script is built from the real number of pages, so its keys and expected pages follow the
    // built-in issue.
    const Reading reading = fullReading(static_cast<int>(screens.issue.pages.size()));

    std::vector<ProfileResult> results(kProfileCount);
    for (int p = 0; p < kProfileCount; ++p) {
        if (!record(screens, reading, kProfiles[p], results[static_cast<std::size_t>(p)])) return 1;
    }

    std::printf(
        "Bytes to the terminal over a full reading: %zu transitions (the title; page 1; forwards to the\n"
        "final page, back to page 1, forwards again; the closing), for each terminal profile. Mean per\n"
        "transition [min-max]. full: our encoder repainting the whole screen. ncurses: the same grids\n"
        "drawn for the terminal type named, in the same colours (its start-up codes left out, as ours\n"
        "are). page turns: page forward, final page and page back together. Each of our frames includes\n"
        "16 bytes of synchronized-output brackets.\n",
        reading.transitions.size());
    for (int p = 0; p < kProfileCount; ++p) {
        const ProfileResult& result = results[static_cast<std::size_t>(p)];
        std::printf("\n%d: %s (ncurses: %s, start-up %zu bytes)\n", p, kProfiles[p].name,
                    kProfiles[p].terminal, result.cursesStart);
        printProfile(reading, result);
        int multiFrame = 0;
        // The comparison adds 1 or 0, so this counts transitions, not frames.
        for (const Recorded& r : result.recorded) multiFrame += r.frames > 1;
        if (multiFrame) std::printf("note: %d transitions wrote more than one frame\n", multiFrame);
    }

    const ProfileResult& chosen = results[static_cast<std::size_t>(options.profile)];
    std::printf("\nProfile %d: ", options.profile);
    printUses(reading, chosen);

    if (options.each) {
        FILE* each = std::fopen(options.each, "w");
        if (!each) {
            std::fprintf(stderr, "cannot write %s\n", options.each);
            return 1;
        }
        std::fprintf(each, "%-4s %-13s %5s %4s %7s %7s %8s %7s\n", "#", "kind", "from", "to", "ours", "full",
                     "ncurses", "ratio");
        for (std::size_t i = 0; i < chosen.recorded.size(); ++i) {
            const Recorded& r = chosen.recorded[i];
            const Transition& t = reading.transitions[i];
            std::fprintf(each, "%-4zu %-13s %5d %4d %7zu %7zu %8zu %7.3f\n", i, kindName(t.kind), t.from,
                         t.to, r.ours.size(), r.full.size(), r.curses.size(),
                         ratio(r.ours.size(), r.curses.size()));
        }
        std::fclose(each);
        std::printf("each transition of profile %d: %s\n", options.profile, options.each);
    }
    if (options.dumpPrefix) {
        // The negative test comes first, since a negative index cast to size_t would turn into a
        // huge one.
        if (options.dump < 0 || static_cast<std::size_t>(options.dump) >= chosen.recorded.size()) {
            std::fprintf(stderr, "no transition %ld\n", options.dump);
            return 1;
        }
        const Recorded& r = chosen.recorded[static_cast<std::size_t>(options.dump)];
        const std::string prefix = options.dumpPrefix;
        // Writing stops at the first failure, and files already written stay in place.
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

// Bad usage exits with 2, apart from the 1 that `run` gives for failures. An option without all
// its operands fails its length test and falls through to the usage line.
int main(int argc, char** argv) {
    zelva::bench::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
            options.profile = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
            if (options.profile < 0 || options.profile >= zelva::bench::kProfileCount) {
                std::fprintf(stderr, "no profile %d\n", options.profile);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--each") == 0 && i + 1 < argc) {
            options.each = argv[++i];
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 2 < argc) {
            options.dump = std::strtol(argv[i + 1], nullptr, 10);
            options.dumpPrefix = argv[i + 2];
            // Skips both operands; the loop's own increment then moves past the option.
            i += 2;
        } else {
            std::fprintf(stderr, "usage: %s [--profile N] [--each FILE] [--dump INDEX PREFIX]\n", argv[0]);
            return 2;
        }
    }
    return zelva::bench::run(options);
}
