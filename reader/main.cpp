// zelva03 and zelva03-en: the reader of ZelvaBrim issue 03, in Spanish or
// in its English edition (the edition is the one library that differs, see
// issue/edition.hpp). It takes no arguments and reads no files: every page
// and picture is built in.

#include "console/terminal/terminal_platform.hpp"
#include "console/text_console.hpp"
#include "issue/edition.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"

int main() {
    std::unique_ptr<zelva::TerminalPlatform> terminal = zelva::TerminalPlatform::open();
    if (!terminal) return 1;  // not a terminal: it said why on standard error
    zelva::TextConsole console(*terminal);
    const zelva::ReaderScreens screens = zelva::builtInReaderScreens(zelva::kEditionIssue);
    return zelva::ReaderFlow(console, screens).run();
}
