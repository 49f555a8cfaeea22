#pragma once

#include "console/text_console.hpp"
#include "script/screen_script.hpp"

namespace zelva {

// Performs the script's steps in order, one console operation each. A failing
// step ends the script there; the failure goes on to the caller, marked with
// the script and the step where it arose.
void play(const ScreenScript& script, TextConsole& console);

// One step's console operation.
void playStep(const Step& step, TextConsole& console);

}  // namespace zelva
