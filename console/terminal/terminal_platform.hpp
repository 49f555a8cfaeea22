#pragma once
// The console's platform on a POSIX terminal: raw keyboard input, the grid
// on the alternate screen, and the terminal handed back as it was found.
//
// While it is open: the terminal is in raw mode (Ctrl-C, Ctrl-Z and the like
// are ordinary keys), on the alternate screen with the cursor hidden, with
// bracketed paste (a pasted text is dropped whole), and in the kitty keyboard
// protocol's "disambiguate" mode where the terminal has it.
//
// At the start it asks the terminal what it is (terminal_probe.hpp); the
// first frame waits at most 2 ms for the answers, and later ones are applied
// with one repaint as they come;
// a terminal that cannot show the issue (not UTF-8, ambiguous-width glyphs
// drawn wide) gets the terminal back, one line on standard error and exit
// status 1. Keys typed before the start are read as they were typed.
//
// A terminal smaller than 80x25 shows a notice instead of the grid; keys
// typed while it shows are dropped. SIGTERM, SIGHUP, SIGINT and SIGQUIT
// restore the terminal and end the process with 128 + the signal; SIGTSTP
// restores it and stops (unless a SIGCONT came meanwhile); SIGCONT takes it
// back and repaints, in the foreground only (a reader brought to the
// foreground with no SIGCONT, as by the shell's fg of a running job, finds
// out within a quarter of a second); crash signals restore it and then take
// their course. A hangup (the terminal gone) restores what it can and exits
// with status 1. Every way out reads the start-up answers still on their way (for up to a
// second after the start) and drops keys typed and not read, so neither
// reaches the shell.
//
// Only one can be open at a time: the signal handlers work on its state.

#include <cstdint>
#include <memory>
#include <optional>

#include "console/platform.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/screen_encoder.hpp"

namespace zelva {

class TerminalPlatform final : public Platform {
public:
    // Takes over the terminal on standard input and output. When either is
    // not a terminal (or one is open already), prints one line saying so to
    // standard error, changes nothing and returns nullptr.
    static std::unique_ptr<TerminalPlatform> open();

    // Restores the terminal if endRun did not.
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    void present(const ScreenGrid& grid) override;
    std::optional<KeyEvent> takeKey() override;
    void waitForInput() override;
    void beep() override;
    void pause() override;
    // Leaves the alternate screen and raw mode, then writes `grid` once onto
    // the normal screen from the current line and puts the cursor on the
    // picture's `cursor`, so the picture stays after the program ends.
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override;

private:
    TerminalPlatform() = default;

    void service();
    void readSize();
    void readTypedAhead();
    bool tooSmall() const;
    void repaint();
    void showNotice();
    void pumpInput();
    void waitForReplies(std::int64_t until);
    void applyReplies();
    [[noreturn]] void refuse(std::string_view why);
    // Writes while the terminal's modes are on; a failed write is a hangup.
    void show(std::string_view bytes);

    ScreenEncoder encoder_;
    KeyDecoder decoder_;
    ScreenGrid latest_{};
    bool presented_ = false;
    bool ended_ = false;
    int rows_ = 0;  // 0: the terminal does not say
    int columns_ = 0;
    bool noticeShown_ = false;
    bool repliesSettled_ = false;  // the start-up answers are all in and applied
    int typedAhead_ = 0;           // bytes read under the shell's cooked mode, still to come
    char input_[256];              // one read's worth; the decoder's queue bounds it
};

}  // namespace zelva
