#pragma once
// The programs the end-to-end tests start, as the build found them.

namespace zelva {

extern const char* const kProgram;         // the reader under test
extern const char* const kEnglishProgram;  // its English edition, zelva03-en
extern const char* const kTmuxProgram;     // tmux
extern const char* const kScreenProgram;   // GNU screen
extern const char* const kDtachProgram;    // dtach
extern const char* const kSetsidProgram;   // setsid
// A library to preload into the reader: it cannot open a terminal again.
extern const char* const kRefuseReopenLibrary;

}  // namespace zelva
