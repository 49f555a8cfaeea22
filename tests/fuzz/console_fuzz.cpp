// Fuzzes the console with random sequences of its operations, out-of-range
// operands included: the print position stays valid, a failing call changes
// nothing, and nothing is written outside the grid (ASan watches that).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"
#include "tests/fuzz/fuzz_input.hpp"

namespace {

using zelva::TextConsole;

// Operands mostly near the valid ranges, sometimes far outside, both signs;
// sometimes absent.
std::optional<int> operand(zelva::fuzzing::Input& in) {
    // Two bits of this byte choose the shape: 0 gives no operand, 1 and 2 a value from -128 to
    // 127, 3 that value times 300. The bytes 7 and 0xFF give -300.
    const std::uint8_t kind = in.byte();
    if (kind % 4 == 0) return std::nullopt;
    const int value = static_cast<std::int8_t>(in.byte());
    return kind % 4 == 3 ? value * 300 : value;
}

// All that a failing call must leave alone. The defaulted comparison covers each member, so a
// field added here is checked as well.
struct State {
    zelva::ScreenGrid grid;
    int row, column, foreground, background;
    bool operator==(const State&) const = default;
};

State snapshot(const TextConsole& console) {
    return {console.grid(), console.row(), console.column(), console.foreground(), console.background()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelva::HeadlessPlatform platform;
    TextConsole console(platform);
    zelva::fuzzing::Input in{data, size};
    using zelva::fuzzing::check;
    while (in.size > 0) {
        // Taken before the operation byte is read, so a call that fails halfway can be compared
        // with the state it started from.
        const State before = snapshot(console);
        try {
            switch (in.byte() % 8) {
                case 0:
                    console.clearScreen();
                    break;
                case 1: {
                    // Read into a variable first because C++ leaves the order of evaluating
                    // arguments open; two reads in one call could swap the operands between
                    // compilers.
                    const auto fg = operand(in);
                    console.setColour(fg, operand(in));
                    break;
                }
                case 2: {
                    const auto row = operand(in);
                    console.moveCursor(row, operand(in));
                    break;
                }
                case 3:
                case 4: {
                    // Up to 199 characters, more than two rows of 80, so one call can wrap more
                    // than once.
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
                    // The report waits for a key, so one has to be ready before the call.
                    platform.keysWhileWaiting.push_back(zelva::typed('k'));
                    console.reportFatal(in.byte() % 2 ? "Illegal function call" : nullptr,
                                        {in.byte(), in.byte()});
                    break;
                case 7:
                    console.endRun();
                    break;
            }
        } catch (const zelva::RunFailure& failure) {
            // Illegal function call is the one failure code accepted; another code aborts the run.
            check(failure.code() == zelva::kIllegalFunctionCall);
            check(snapshot(console) == before);
        }
        // Checked after failed operations as well as successful ones.
        check(console.row() >= 1 && console.row() <= zelva::kRows);
        check(console.column() >= 1 && console.column() <= TextConsole::kPendingWrap);
    }
    return 0;
}
