/*
 * Runs a script against the console by turning each step into one console call. The step index is
 * declared outside the try block so that the handler can still read it when a call throws.
 */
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

void play(const ScreenScript& script, TextConsole& console) {
    std::size_t index = 0;
    try {
        for (; index < script.steps.size(); ++index) {
            const Step& step = script.steps[index];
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
    } catch (RunFailure& failure) {
        // A location already set is kept. The failure is caught by reference, so the bare rethrow
        // carries the mark onward.
        if (!failure.located()) failure.locate({script.id, static_cast<std::uint16_t>(index)});
        throw;
    }
}

}  // namespace zelva
