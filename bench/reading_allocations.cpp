// Heap allocations during a full reading once the title is on screen (the
// encoder's buffer is reserved up front, so the goal is none), and the peak
// resident memory of the run. Counts through a replaced global operator new.

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/reading.hpp"

namespace {

// Running totals that are never reset, so a figure for a stretch of the run is the difference of
// two readings. The bytes are those asked for, before any rounding up.
std::atomic<long> g_allocations{0};
std::atomic<long> g_bytes{0};

// Takes its memory from malloc or aligned_alloc, as using new here would recurse. A failed request
// is counted too and comes back as null, which the throwing operators turn into bad_alloc and the
// nothrow ones pass on.
void* allocate(std::size_t size, std::size_t alignment) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing operators would take for a failure.
    if (size == 0) size = 1;
    // An alignment of 0, from the plain operators, goes to malloc. aligned_alloc gets a multiple
    // of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

// A high-water mark, which Linux gives in KiB; it does not fall when memory is released.
long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size, 0)) return p;
    throw std::bad_alloc{};
}
void* operator new[](std::size_t size) {
    // Forwards instead of calling allocate itself, so an array is counted once.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc{};
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
// free takes memory from both malloc and aligned_alloc, so every form of delete can end the same
// way, whatever size or alignment it is given.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace zelva::bench {
namespace {

// Notes the counters at every key poll, into storage made up front, so the
// counting itself allocates nothing.
class CountingPlatform : public ScriptedPlatform {
public:
    CountingPlatform(const Reading& reading, std::vector<long>& perTransition)
        : ScriptedPlatform(reading.keys), perTransition_(perTransition) {}
    long atTitle = -1;  // allocations (and their bytes) so far when the title was on screen
    long bytesAtTitle = 0;

protected:
    void transitionClosed(std::size_t index, std::size_t, int) override {
        const long now = g_allocations.load(std::memory_order_relaxed);
        if (index == 0) {
            atTitle = now;
            bytesAtTitle = g_bytes.load(std::memory_order_relaxed);
        }
        // Stores the running total, not the transition's own share; run() takes the differences.
        if (index < perTransition_.size()) perTransition_[index] = now;
    }

private:
    // Not owned: the vector must outlive the platform and have its full size beforehand.
    std::vector<long>& perTransition_;
};

int run() {
    const long atStart = g_allocations.load();
    const long bytesAtStart = g_bytes.load();
    const long rssAtStart = peakResidentKiB();
    const ReaderScreens screens = builtInReaderScreens();
    const Reading reading = fullReading(static_cast<int>(screens.issue.pages.size()));
    // -1 marks a transition that never closed. This vector and the reading's own count towards the
    // set-up figure, as they are made after atStart.
    std::vector<long> marks(reading.transitions.size(), -1);

    CountingPlatform platform(reading, marks);
    TextConsole console(platform);
    int status = -1;
    try {
        status = ReaderFlow(console, screens).run();
    } catch (const ScriptedPlatform::ScriptExhausted&) {
    }
    const long atEnd = g_allocations.load();
    const long bytesAtEnd = g_bytes.load();
    // All three are needed: takeKey() closes a transition before it throws, so a run that asks for
    // one key too many has filled the last mark without ending.
    if (status != 0 || !platform.ended() || marks.back() < 0) {
        std::fprintf(stderr, "the reading ended wrongly (status %d)\n", status);
        return 1;
    }

    std::printf("Heap allocations (global operator new) over a full reading of %zu transitions:\n",
                reading.transitions.size());
    std::printf("  before the title was on screen (set-up, encoder buffer, title): %ld (%ld bytes)\n",
                platform.atTitle - atStart, platform.bytesAtTitle - bytesAtStart);
    std::printf("  after the title was on screen, to the end of the run:           %ld (%ld bytes)\n",
                atEnd - platform.atTitle, bytesAtEnd - platform.bytesAtTitle);
    for (std::size_t i = 1; i < marks.size(); ++i) {
        // Totals of 40, 40 and 43 print only transition 2, with 3 allocations.
        if (marks[i] != marks[i - 1]) {
            std::printf("    transition %zu (%s, %d -> %d): %ld\n", i, kindName(reading.transitions[i].kind),
                        reading.transitions[i].from, reading.transitions[i].to, marks[i] - marks[i - 1]);
        }
    }
    // The last mark is taken as endRun() begins, so this covers the final picture and whatever the
    // flow does after it.
    if (atEnd != marks.back()) std::printf("    after the closing was shown: %ld\n", atEnd - marks.back());
    std::printf("Peak resident memory of this process: %ld KiB (%ld KiB when main began)\n",
                peakResidentKiB(), rssAtStart);
    return 0;
}

}  // namespace
}  // namespace zelva::bench

int main() {
    return zelva::bench::run();
}
