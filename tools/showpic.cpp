// showpic: prints a built-in picture or page to the terminal, to look at art
// while drawing it. Not part of the installed reader.
//
//   showpic title|frame|closing|page N|final [--plain]
//
// --plain prints the glyphs alone, without colours.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "console/headless_platform.hpp"
#include "console/terminal/screen_encoder.hpp"
#include "console/text_console.hpp"
#include "issue/page_layout.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/page_drawing.hpp"
#include "script/player.hpp"

namespace {

// Hands back the exit status 2, so main can leave with a single return on bad arguments.
int usage() {
    std::fprintf(stderr, "usage: showpic title|frame|closing|page N|final [--plain]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelva;
    if (argc < 2) return usage();
    const std::string what = argv[1];
    // Must outlive script and page, which point into it.
    const ReaderScreens screens = builtInReaderScreens();
    int next = 2;
    // One of these two is set once the chain below is through, as its other paths return. The
    // drawing step relies on that: a null script means page can be dereferenced.
    const ScreenScript* script = nullptr;
    const IssuePage* page = nullptr;
    if (what == "title") {
        script = &screens.title;
    } else if (what == "frame") {
        script = &screens.frame;
    } else if (what == "closing") {
        script = &screens.closing;
    } else if (what == "final") {
        page = &screens.issue.pages.back();
    } else if (what == "page" && argc > 2) {
        const int number = std::atoi(argv[2]);
        // The last page is refused here and reached by "final" instead: with 54 pages, 1 to 53
        // pass. Text that is no number gives 0 from atoi and is refused too.
        if (number < 1 || number >= static_cast<int>(screens.issue.pages.size())) return usage();
        page = &screens.issue.pages[static_cast<std::size_t>(number - 1)];
        // The page number took argv[2], so the option moves one place on.
        next = 3;
    } else {
        return usage();
    }
    const bool plain = argc > next && std::string_view(argv[next]) == "--plain";

    HeadlessPlatform platform;
    TextConsole console(platform);
    console.setColour(kPageForeground, 0);  // as the reader leaves it after the title
    if (script) {
        play(*script, console);
    } else {
        CallStack calls(screens.callLimit);
        drawPage(console, *page, screens.frame, screens.issueLabel, calls);
    }

    std::string out;
    if (plain) {
        for (int row = 1; row <= kRows; ++row) {
            std::string line;
            for (int column = 1; column <= kColumns; ++column) {
                line += cp437::displayUtf8(console.grid().at(row, column).glyph);
            }
            // Cuts trailing blanks: "AB" and three spaces gives 1 + 1 = 2 bytes kept. In a blank
            // row the search yields npos, which wraps to 0 when 1 is added, leaving just the
            // newline. No UTF-8 sequence is split, since its bytes are never 0x20.
            out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        }
    } else {
        ScreenEncoder encoder;
        out = encoder.finalPicture(console.grid(), {kRows, 1}, kColumns);
        out += "\n";
    }
    // Written by length, so a zero byte would not end the output early.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
