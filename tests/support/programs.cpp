#include "tests/support/programs.hpp"

#ifndef ZELVA03_PROGRAM
#error "ZELVA03_PROGRAM must name the program under test"
#endif
#ifndef ZELVA03_EN_PROGRAM
#error "ZELVA03_EN_PROGRAM must name the English edition under test"
#endif
#ifndef TMUX_PROGRAM
#error "TMUX_PROGRAM must name tmux"
#endif
#ifndef SCREEN_PROGRAM
#error "SCREEN_PROGRAM must name GNU screen"
#endif
#ifndef DTACH_PROGRAM
#error "DTACH_PROGRAM must name dtach"
#endif
#ifndef SETSID_PROGRAM
#error "SETSID_PROGRAM must name setsid"
#endif
#ifndef REFUSE_REOPEN_LIBRARY
#error "REFUSE_REOPEN_LIBRARY must name the library that refuses to open terminals"
#endif

namespace zelva {

const char* const kProgram = ZELVA03_PROGRAM;
const char* const kEnglishProgram = ZELVA03_EN_PROGRAM;
const char* const kTmuxProgram = TMUX_PROGRAM;
const char* const kScreenProgram = SCREEN_PROGRAM;
const char* const kDtachProgram = DTACH_PROGRAM;
const char* const kSetsidProgram = SETSID_PROGRAM;
const char* const kRefuseReopenLibrary = REFUSE_REOPEN_LIBRARY;

}  // namespace zelva
