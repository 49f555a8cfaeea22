#include "script/player.hpp"

namespace zelva {

namespace {

// An absent value must stay absent, since the console keeps its current setting for it; turning it
// into 0 would set colour 0.
std::optional<int> widen(std::optional<std::int16_t> value) {
    if (value) return *value;
    return std::nullopt;
}

}  // namespace

void playStep(const Step& step, TextConsole& console) {
    switch (step.kind) {
        case StepKind::ClearScreen:
            console.clearScreen();
            break;
        case StepKind::SetColour:
            console.setColour(widen(step.first), widen(step.second));
            break;
        case StepKind::MoveCursor:
            console.moveCursor(widen(step.first), widen(step.second));
            break;
        case StepKind::PrintRun:
            console.printRun(step.text);
            break;
        case StepKind::PrintLine:
            console.printLine(step.text);
            break;
    }
}

// Reads the bytes straight into console calls, with no Step between: the
// pictures are a step a cell, and this is the path every screen takes.
void play(const ScreenScript& script, TextConsole& console) {
    packing::Reader reader(script.bytes.data(), script.bytes.data() + script.bytes.size());
    std::uint16_t index = 0;
    try {
        for (; !reader.done(); ++index) {
            const unsigned lead = reader.byte();
            const unsigned low = lead & 0x1Fu;
            switch (static_cast<StepKind>(lead >> 5)) {
                case StepKind::ClearScreen:
                    console.clearScreen();
                    break;
                case StepKind::SetColour: {
                    const std::optional<std::int16_t> fg = reader.operand((low & 1u) != 0);
                    console.setColour(widen(fg), widen(reader.operand((low & 2u) != 0)));
                    break;
                }
                case StepKind::MoveCursor: {
                    const std::optional<std::int16_t> row = reader.operand((low & 1u) != 0);
                    console.moveCursor(widen(row), widen(reader.operand((low & 2u) != 0)));
                    break;
                }
                case StepKind::PrintRun:
                    console.printRun(reader.text(low));
                    break;
                case StepKind::PrintLine:
                    console.printLine(reader.text(low));
                    break;
            }
        }
    } catch (RunFailure& failure) {
        if (!failure.located()) failure.locate({script.id, index});
        throw;
    }
}

}  // namespace zelva
