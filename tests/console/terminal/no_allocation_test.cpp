// Drawing frames and decoding keys allocate nothing once started: this
// binary counts every operator new.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "console/terminal/key_decoder.hpp"
#include "console/terminal/screen_encoder.hpp"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zelva {
namespace {

// In every colour form and erase behaviour: 24-bit colour makes the
// longest colour codes, a terminal that does not fill erased cells the most
// written blanks.
TEST(NoAllocation, EncodingFramesAfterStartUp) {
    for (const TerminalProfile profile :
         {TerminalProfile{ColourForm::Palette256, true}, TerminalProfile{ColourForm::Basic16, false},
          TerminalProfile{ColourForm::Direct, true}, TerminalProfile{ColourForm::Direct, false}}) {
        ScreenEncoder encoder;
        encoder.setProfile(profile);
        ScreenGrid grid;
        // The worst frame: every cell differs from its neighbours in glyph,
        // all colours and blink, and the cursor must jump to every one.
        for (int i = 0; i < kColumns * kRows; ++i) {
            grid.cells[static_cast<std::size_t>(i)] =
                Cell{static_cast<std::uint8_t>(0xB0 + i % 3), static_cast<std::uint8_t>(i % 2 ? 0xFF : 0x00)};
        }
        long before = g_allocations;
        std::size_t total = 0;
        std::size_t largest = 0;
        for (int frame = 0; frame < 50; ++frame) {
            for (int i = frame % 2; i < kColumns * kRows; i += 2) {  // every other cell: a move for each
                auto& cell = grid.cells[static_cast<std::size_t>(i)];
                cell.attr = static_cast<std::uint8_t>(cell.attr ^ 0xFF);
            }
            const std::size_t size = encoder.update(grid).size();
            total += size;
            largest = std::max(largest, size);
            if (frame % 10 == 0) encoder.invalidate();
        }
        const std::size_t last = encoder.finalPicture(grid, CursorPosition{22, 1}, 80).size();
        total += last;
        largest = std::max(largest, last);
        EXPECT_EQ(g_allocations - before, 0);
        EXPECT_GT(total, 0u);
        EXPECT_LE(largest, ScreenEncoder::kMaxFrameBytes);
    }
}

TEST(NoAllocation, DecodingKeys) {
    KeyDecoder decoder;
    long before = g_allocations;
    for (int i = 0; i < 1000; ++i) {
        decoder.feed("a\x1b[1;5A\x1b[97;5u\xc3\xa9\x1b", i);
        decoder.expire(i + 100);
        while (decoder.take()) {
        }
    }
    EXPECT_EQ(g_allocations - before, 0);
}

}  // namespace
}  // namespace zelva
