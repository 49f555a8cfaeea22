#pragma once
// The console's platform on a POSIX terminal: raw keyboard input, the grid
// on the alternate screen, and the terminal handed back as it was found.
//
// The rules it keeps:
// - Raw mode: Ctrl-C and the like are ordinary keys; the suspend key
//   (Ctrl-Z) stops the reader as kill -TSTP does, where there is job
//   control and a shell to continue it (the group is not orphaned). Ctrl-L
//   takes the terminal back as a continue does (its modes and the whole
//   screen) and is still a key for the reader.
// - At the start it asks the terminal what it is (terminal_probe.hpp); the
//   first frame waits at most 2 ms for the answers, later ones apply with
//   one repaint. A terminal that cannot show the issue gets itself back, one
//   line on standard error and exit status 1.
// - Output never waits for the terminal where it has a description of its
//   own: the rest of a frame goes out as the terminal takes it, keys wait
//   (each acts on a screen that is on show), later frames fold into one.
// - Nothing is written while the reader is stopped or in the background.
// - A window smaller than 80x25 shows a notice; keys typed at it are dropped.
// - Every way out reads the start-up answers still on their way and drops
//   keys typed and not read, so neither reaches the shell.
// The signals, the terminal's modes and its output are the signal side's:
// terminal_signals.hpp. Only one platform can be open at a time: the
// handlers work on its state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    // Once the frames on their way are out, in the foreground: leaves the
    // alternate screen, writes `grid` once onto the normal screen from the
    // current line with the cursor on the picture's `cursor`, so the picture
    // stays after the program ends, and then leaves raw mode. A stop in the
    // middle hands the terminal back; the fg writes the picture again.
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override;

private:
    TerminalPlatform() = default;

    // Resizes and continues the handlers reported; a return to the
    // foreground no signal told of.
    void actOnSignals();
    void readSize();
    void readTypedAhead();
    bool tooSmall() const;
    void repaint();
    void showNotice();
    void pumpInput();
    // Waits once, at most `timeoutMs` (-1: no limit), for the terminal to
    // take output (when some waits), for input (when `input` and keys may
    // be read), or for a signal; then serves what came.
    void waitOnce(int timeoutMs, bool input);
    void waitForReplies(std::int64_t until);
    void applyReplies();
    [[noreturn]] void refuse(std::string_view why);
    // Ctrl-L: the terminal's modes and the whole screen, as after a continue.
    void retakeTerminal();
    // Keys are read and taken only in the modes and with no output waiting.
    bool keysMayBeTaken() const;

    // Output: bytes queued while the terminal is ours, written as it takes
    // them; a frame is encoded from the latest grid only once the one
    // before has gone out.
    void queue(std::string_view bytes);
    bool outputWaiting() const;
    // Writes what the terminal takes now; a failed write is a hangup.
    void flush();

    ScreenEncoder encoder_;
    KeyDecoder decoder_;
    ScreenGrid latest_{};
    bool presented_ = false;
    bool dirty_ = false;  // latest_ is not drawn yet
    bool ended_ = false;
    int rows_ = 0;  // 0: the terminal does not say
    int columns_ = 0;
    bool noticeShown_ = false;
    int typedAhead_ = 0;  // bytes read under the shell's cooked mode, still to come
    std::optional<KeyEvent> suspendKey_;
    std::string out_;       // bytes queued for the terminal
    std::size_t sent_ = 0;  // how many of them it has taken
    int outEntry_ = 0;      // the entry into the modes they were queued in
    char input_[256];       // one read's worth; the decoder's queue bounds it
};

}  // namespace zelva
