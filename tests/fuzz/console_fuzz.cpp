// Fuzzes the console with random sequences of its operations, out-of-range
// operands included: the print position stays valid, a failing call changes
// nothing, and nothing is written outside the grid (ASan watches that).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"

namespace {

using zelva::TextConsole;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::optional<int> operand() {
        const std::uint8_t kind = byte();
        if (kind % 4 == 0) return std::nullopt;
        // Mostly near the valid ranges, sometimes far outside, both signs.
        const int value = static_cast<std::int8_t>(byte());
        return kind % 4 == 3 ? value * 300 : value;
    }
};

struct State {
    zelva::ScreenGrid grid;
    int row, column, foreground, background;
    bool operator==(const State&) const = default;
};

State snapshot(const TextConsole& console) {
    return {console.grid(), console.row(), console.column(), console.foreground(), console.background()};
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelva::HeadlessPlatform platform;
    TextConsole console(platform);
    Reader in{data, size};
    while (in.size > 0) {
        const State before = snapshot(console);
        try {
            switch (in.byte() % 8) {
                case 0:
                    console.clearScreen();
                    break;
                case 1: {
                    const auto fg = in.operand();
                    console.setColour(fg, in.operand());
                    break;
                }
                case 2: {
                    const auto row = in.operand();
                    console.moveCursor(row, in.operand());
                    break;
                }
                case 3:
                case 4: {
                    std::string text(in.byte() % 200, '\0');
                    for (char& c : text) c = static_cast<char>(in.byte());
                    if (in.byte() % 2) {
                        console.printRun(text);
                    } else {
                        console.printLine(text);
                    }
                    break;
                }
                case 5:
                    platform.queue(zelva::KeyEvent{
                        static_cast<zelva::Key>(in.byte() % (static_cast<int>(zelva::Key::PrintScreen) + 1)),
                        in.byte(), in.byte()});
                    console.pollKey();
                    break;
                case 6:
                    platform.keysWhileWaiting.push_back(zelva::typed('k'));
                    console.reportFatal(in.byte() % 2 ? "Illegal function call" : nullptr,
                                        {in.byte(), in.byte()});
                    break;
                case 7:
                    console.endRun();
                    break;
            }
        } catch (const zelva::RunFailure& failure) {
            check(failure.code() == zelva::kIllegalFunctionCall);
            check(snapshot(console) == before);
        }
        check(console.row() >= 1 && console.row() <= zelva::kRows);
        check(console.column() >= 1 && console.column() <= TextConsole::kPendingWrap);
    }
    return 0;
}
