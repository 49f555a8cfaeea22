#include "script/player.hpp"

namespace zelva {

namespace {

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

void play(const ScreenScript& script, TextConsole& console) {
    std::uint16_t index = 0;
    try {
        for (const Step& step : script) {
            playStep(step, console);
            ++index;
        }
    } catch (RunFailure& failure) {
        if (!failure.located()) failure.locate({script.id, index});
        throw;
    }
}

}  // namespace zelva
