// The test emulator itself: output read from a pseudo-terminal in pieces
// must show as it would have read whole.

#include "tests/support/emulator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelva {
namespace {

// Every cut of a line of one-, two- and three-byte characters, in colour,
// between two feeds.
TEST(Emulator, ACharacterSplitBetweenFeedsShowsWhole) {
    const std::string line = "\x1b[38;5;83ma\xc3\xa9\xe2\x96\x80\xe2\x96\x91z";
    const std::u32string shown = U"a\u00e9\u2580\u2591z";
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
        Emulator vt(2, 20);
        vt.feed(line.substr(0, cut));
        vt.feed(line.substr(cut));
        EXPECT_EQ(vt.text(0), shown) << "cut at " << cut;
    }
}

// The Ctrl-L test counts on these: the modes as set, and a reset (RIS)
// turning every one of them off again.
TEST(Emulator, ShowsTheModesSetAndAResetClearsThem) {
    Emulator vt(25, 80);
    EXPECT_EQ(vt.paste("\r`"), "\r`");
    vt.feed("\x1b[?1049h\x1b[?25l\x1b[?2004h");
    EXPECT_TRUE(vt.alternateScreen());
    EXPECT_FALSE(vt.cursorVisible());
    EXPECT_EQ(vt.paste("\r`"), "\x1b[200~\r`\x1b[201~");
    vt.reset();
    EXPECT_FALSE(vt.alternateScreen());
    EXPECT_TRUE(vt.cursorVisible());
    EXPECT_EQ(vt.paste("\r`"), "\r`");
}

}  // namespace
}  // namespace zelva
