#pragma once
// Turns the bytes a terminal sends into key events. Pure: it is fed byte
// chunks with the time they were read and never touches a file or a clock.
//
// Understood: plain text (ASCII and UTF-8, typed as code page 437 bytes),
// the control bytes, Alt as an ESC prefix, and the key sequences of xterm
// (CSI and SS3, with modifier parameters), VT220, rxvt ($ ^ @ suffixes,
// shifted function keys 23~-34~, a-d arrows), the Linux console (CSI [A-[E)
// and the kitty keyboard protocol (CSI code;mods u). Terminal replies and
// sequences it does not know are read to their end and give no key.
//
// A sequence may arrive split over several reads. An ESC (or any sequence
// begun) with nothing after it for kEscapeTimeout is taken as typed: a lone
// ESC is the Esc key. The caller tells the decoder that the wait is over
// with expire(), which it should call only after finding the terminal quiet,
// so bytes that waited unread in the kernel never split a sequence.
//
// ESC ESC followed by a sequence (as rxvt sends Alt with a cursor key) is
// that key with Alt; ESC ESC followed by a terminal reply, by anything
// else, or by nothing, is one Esc key for the first ESC. Held-down Esc
// stays a stream of Esc keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key_event.hpp"

namespace zelva {

// What the terminal has answered to the start-up queries so far.
struct TerminalReplies {
    static constexpr int kMaxCursorReports = 2;

    int keyboardReplies = 0;    // how many kitty keyboard flags reports came, CSI ? flags u
    int primaryAttributes = 0;  // CSI ? class ; ... c: every terminal answers it
    int primaryClass = 0;       // the first one's first parameter (the Linux console says 6)
    int secondaryAttributes = 0;
    int secondaryType = -1;  // CSI > type ; version ; ... c (GNU screen 83, tmux 84)
    int cursorReports = 0;   // CSI row ; column R, while reports are expected
    int reportedColumns[kMaxCursorReports] = {};
};

class KeyDecoder {
public:
    using Millis = std::int64_t;
    static constexpr Millis kEscapeTimeout = 50;
    // Keys decoded and not yet taken. No byte gives more than one key, and a
    // begun sequence holds at most kMaxPendingKeys, so a caller that feeds no
    // more than kQueueCapacity - queued() - kMaxPendingKeys bytes loses none.
    static constexpr int kQueueCapacity = 512;
    static constexpr int kMaxPendingKeys = 2;
    // A sequence longer than this is garbage: read to its end, then dropped.
    static constexpr int kMaxSequenceBytes = 64;
    // A bracketed paste (CSI 200~ ... CSI 201~) is dropped whole; one whose
    // end mark does not come within this much quiet is over anyway.
    static constexpr Millis kPasteTimeout = 1000;

    // Decodes `bytes`, read at `now`.
    void feed(std::string_view bytes, Millis now);
    // Settles a begun sequence whose wait ended before `now`: the terminal
    // was found quiet at `now`.
    void expire(Millis now);
    // When expire() would settle something: the last moment a byte may still
    // continue the sequence begun. Nothing when no sequence is begun.
    std::optional<Millis> deadline() const;

    // The oldest decoded key, or nothing.
    std::optional<KeyEvent> take();
    int queued() const { return count_; }

    // Terminal replies seen so far; none of them gives a key.
    const TerminalReplies& replies() const { return replies_; }
    // The next `count` sequences of the form CSI row ; column R are cursor
    // reports, not F3 with modifiers (CSI 1 ; m R), until the primary
    // device attributes arrive: those are asked last, so every report
    // asked before them has come.
    void expectCursorReports(int count) { expectedReports_ = count; }

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,         // ESC
        EscapeEscape,   // ESC ESC
        Csi,            // ESC [ ...
        LinuxFunction,  // ESC [ [
        Ss3,            // ESC O ...
        Utf8,           // inside a multi-byte character
        Paste,          // inside a bracketed paste, looking for its end mark
    };
    static constexpr int kMaxParams = 8;

    void step(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void control(std::uint8_t byte, std::uint8_t modifiers);
    void startCsi(bool alt);
    void csi(std::uint8_t byte);
    void dispatchCsi(std::uint8_t final);
    bool dispatchReply(std::uint8_t final);
    void paste(std::uint8_t byte);
    void ss3(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void typedCodePoint(char32_t cp, std::uint8_t modifiers);
    void kittyKey(int code, std::uint8_t modifiers, std::uint8_t extra);
    void timeOut();
    int param(int i, int fallback) const;

    void emit(KeyEvent event);
    void emitCharacter(std::uint8_t ch, std::uint8_t modifiers);
    void reset() { state_ = State::Ground; }

    State state_ = State::Ground;
    Millis lastByte_ = 0;
    bool alt_ = false;  // the sequence began with an extra ESC

    // CSI and SS3 parameters: the first sub-field of each, plus the second
    // sub-field of the second (the kitty event type). Values saturate.
    std::array<int, kMaxParams> params_{};
    int paramCount_ = 0;
    int eventType_ = 0;
    int subField_ = 0;
    std::uint8_t marker_ = 0;  // private marker: < = > ?
    bool intermediate_ = false;
    bool malformed_ = false;
    int length_ = 0;

    char32_t utf8Code_ = 0;
    int utf8Left_ = 0;
    char32_t utf8Min_ = 0;
    std::uint8_t utf8Modifiers_ = 0;

    std::array<KeyEvent, kQueueCapacity> queue_{};
    int head_ = 0;
    int count_ = 0;

    TerminalReplies replies_;
    int expectedReports_ = 0;
    int pasteMatched_ = 0;  // bytes of the paste's end mark seen so far
};

}  // namespace zelva
