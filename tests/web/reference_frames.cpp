// The frames the web page must show, made natively: plays keys (named as a
// browser's KeyboardEvent.key names them) on the headless platform and
// writes, for each moment the reader takes a key and for the end, the VGA
// rasterizer's pixels of the grid on show, its text and the page being read.
//
//   reference_frames [--address FRAGMENT] OUTPUT_DIR KEY...
//   reference_frames --blink OUTPUT_DIR
//
// --address FRAGMENT: the page's address when opened (without its '#'),
// which names the page the title's key leads to, as the web main reads it.
// OUTPUT_DIR/frames.json lists the checkpoints, each with the address that
// names its page; NN.rgba are their pixels.
// --blink writes the blink test page's screens in each phase instead:
// blinking-G.rgba (G: the glyphs' phase, 1 shown), steady.rgba, and
// ended-G-C.rgba (C: the cursor's phase).
// The browser tests compare the page's canvas with them.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/vga/vga_raster.hpp"
#include "console/web/dom_keys.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/page_address.hpp"
#include "tests/support/model_reading.hpp"
#include "tests/web/blink_screens.hpp"

namespace {

using namespace zelva;

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string rowsJson(const ScreenGrid& grid) {
    std::string out = "[";
    for (int row = 1; row <= kRows; ++row) {
        std::string line;
        for (int column = 1; column <= kColumns; ++column)
            line += cp437::displayUtf8(grid.at(row, column).glyph);
        out += (row > 1 ? ", " : "") + jsonString(line);
    }
    return out + "]";
}

bool writeFrame(const std::string& path, const ScreenGrid& grid, std::optional<CursorPosition> cursor,
                BlinkPhase phase) {
    static std::vector<std::uint8_t> frame(kFrameBytes);
    rasterize(grid, cursor, phase, frame);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    return static_cast<bool>(out);
}

int writeBlinkFrames(const std::string& dir) {
    bool written = writeFrame(dir + "/steady.rgba", blink_test::steady(), std::nullopt, {});
    for (const bool glyphs : {true, false}) {
        const std::string g = glyphs ? "1" : "0";
        written &= writeFrame(dir + "/blinking-" + g + ".rgba", blink_test::blinking(), std::nullopt,
                              {glyphs, true});
        for (const bool cursor : {true, false}) {
            written &= writeFrame(dir + "/ended-" + g + "-" + (cursor ? "1" : "0") + ".rgba",
                                  blink_test::blinking(), blink_test::kCursor, {glyphs, cursor});
        }
    }
    if (!written) std::fprintf(stderr, "reference_frames: cannot write into %s\n", dir.c_str());
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--blink") return writeBlinkFrames(argv[2]);
    int arg = 1;
    const int finalPage = static_cast<int>(builtInReaderScreens().issue.pages.size());
    int first = 1;
    if (argc > 2 && std::string_view(argv[1]) == "--address") {
        first = pageFromAddress(argv[2], finalPage);
        arg = 3;
    }
    if (argc <= arg) {
        std::fprintf(stderr, "usage: reference_frames [--address FRAGMENT] OUTPUT_DIR KEY...\n");
        return 2;
    }
    const std::string dir = argv[arg];
    std::vector<KeyEvent> keys;
    for (int i = arg + 1; i < argc; ++i) {
        std::optional<KeyEvent> key = keyEventFor(domKeyEvent(argv[i], "", 0));
        if (!key) {
            std::fprintf(stderr, "reference_frames: %s is no key\n", argv[i]);
            return 2;
        }
        keys.push_back(*key);
    }
    const ModelReading reading = readModel(keys, first);
    struct Checkpoint {
        const ScreenGrid& grid;
        int page;
    };
    std::vector<Checkpoint> checkpoints;
    for (std::size_t i = 0; i < reading.atKey.size(); ++i)
        checkpoints.push_back({reading.atKey[i], reading.pageAtKey[i]});
    checkpoints.push_back({reading.last, reading.lastPage});

    std::string json = "{\"finalPage\": " + std::to_string(finalPage) + ",\n \"checkpoints\": [";
    for (std::size_t i = 0; i < checkpoints.size(); ++i) {
        const Checkpoint& point = checkpoints[i];
        const bool last = i + 1 == checkpoints.size();
        const bool ended = last && reading.ended;
        const std::string name = std::to_string(i);
        std::optional<CursorPosition> cursor;
        if (ended) cursor = reading.endCursor;
        if (!writeFrame(dir + "/" + name + ".rgba", point.grid, cursor, {})) {
            std::fprintf(stderr, "reference_frames: cannot write into %s\n", dir.c_str());
            return 1;
        }
        // The title names no page: its address stays as opened.
        const std::string address = point.page == 0 ? "" : "#" + addressOfPage(point.page, finalPage);
        json += std::string(i ? ",\n  " : "\n  ") + "{\"page\": " + std::to_string(point.page) +
                ", \"address\": " + jsonString(address) + ", \"frame\": \"" + name + ".rgba\"";
        if (ended) {
            writeFrame(dir + "/" + name + "-cursor-off.rgba", point.grid, cursor, {true, false});
            json += ", \"ended\": true, \"cursorOffFrame\": \"" + name + "-cursor-off.rgba\", \"cursor\": [" +
                    std::to_string(cursor->row) + ", " + std::to_string(cursor->column) + "]";
        }
        json += ", \"rows\": " + rowsJson(point.grid) + "}";
    }
    json += "]}\n";
    std::ofstream(dir + "/frames.json") << json;
    return 0;
}
