// zelva03: the reader of ZelvaBrim issue 03. It takes no arguments and reads
// no files: every page and picture is built in.

#include "console/terminal/terminal_platform.hpp"
#include "console/text_console.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"

int main() {
    std::unique_ptr<zelva::TerminalPlatform> terminal = zelva::TerminalPlatform::open();
    if (!terminal) return 1;  // not a terminal: it said why on standard error
    zelva::TextConsole console(*terminal);
    const zelva::ReaderScreens screens = zelva::builtInReaderScreens();
    return zelva::ReaderFlow(console, screens).run();
}
