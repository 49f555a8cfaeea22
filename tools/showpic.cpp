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

#include "console/headless_platform.hpp"
#include "console/cp437.hpp"
#include "console/terminal/screen_encoder.hpp"
#include "console/text_console.hpp"
#include "issue/built_in_issue.hpp"
#include "reader/reader_flow.hpp"
#include "screens/built_in_screens.hpp"
#include "script/player.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: showpic title|frame|closing|page N|final [--plain]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelva;
    if (argc < 2) return usage();
    const std::string what = argv[1];
    int next = 2;
    const ScreenScript* script = nullptr;
    const IssuePage* page = nullptr;
    if (what == "title") {
        script = &kTitleScreen;
    } else if (what == "frame") {
        script = &kPageFrame;
    } else if (what == "closing") {
        script = &kClosingScreen;
    } else if (what == "final") {
        page = &kBuiltInIssue.pages.back();
    } else if (what == "page" && argc > 2) {
        const int number = std::atoi(argv[2]);
        if (number < 1 || number >= static_cast<int>(kBuiltInIssue.pages.size())) return usage();
        page = &kBuiltInIssue.pages[static_cast<std::size_t>(number - 1)];
        next = 3;
    } else {
        return usage();
    }
    const bool plain = argc > next && std::string_view(argv[next]) == "--plain";

    HeadlessPlatform platform;
    TextConsole console(platform);
    console.setColour(2, 0);  // the colours every page is drawn in
    if (script) {
        play(*script, console);
    } else {
        // A page as the reader shows it: body, frame, fields.
        play(page->body, console);
        play(kPageFrame, console);
        if (!page->number.empty()) {
            console.moveCursor(kFieldRow, kPageFieldColumn);
            console.printLine(page->number);
        }
        console.moveCursor(kFieldRow, kIssueFieldColumn);
        console.printLine("03");
    }

    std::string out;
    if (plain) {
        for (int row = 1; row <= kRows; ++row) {
            std::string line;
            for (int column = 1; column <= kColumns; ++column) {
                line += cp437::displayUtf8(console.grid().at(row, column).glyph);
            }
            out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        }
    } else {
        ScreenEncoder encoder;
        out = encoder.finalPicture(console.grid(), {kRows, 1}, kColumns);
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
