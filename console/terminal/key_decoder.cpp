#include "console/terminal/key_decoder.hpp"

#include <algorithm>
#include <array>

#include "console/cp437.hpp"

namespace zelva {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The modifier parameter of xterm-style sequences: 1 + Shift 1 | Alt 2 |
// Ctrl 4 | Meta 8. Meta has no DOS key of its own and counts as Alt.
constexpr std::uint8_t legacyModifiers(int parameter) {
    int bits = parameter > 0 ? parameter - 1 : 0;
    std::uint8_t mods = kNoModifier;
    if (bits & 1) mods |= kShift;
    if (bits & (2 | 8)) mods |= kAlt;
    if (bits & 4) mods |= kCtrl;
    return mods;
}

// The kitty protocol's modifier field: 1 + Shift 1 | Alt 2 | Ctrl 4 |
// Super 8 | Hyper 16 | Meta 32 | Caps Lock 64 | Num Lock 128. Meta counts as
// Alt; Super and Hyper have no DOS key; the lock states are not keys.
constexpr std::uint8_t kittyModifiers(int parameter) {
    int bits = parameter > 0 ? parameter - 1 : 0;
    std::uint8_t mods = kNoModifier;
    if (bits & 1) mods |= kShift;
    if (bits & (2 | 32)) mods |= kAlt;
    if (bits & 4) mods |= kCtrl;
    return mods;
}

// One entry of a key table: the number or final byte a sequence ends in,
// the key it stands for, and the modifiers the code itself carries (added
// to those the sequence reports). A Character entry types `ch`.
struct SequenceKey {
    int code;
    Key key;
    std::uint8_t modifiers = kNoModifier;
    std::uint8_t ch = 0;
};

template <std::size_t N>
constexpr const SequenceKey* lookUp(const std::array<SequenceKey, N>& table, int code) {
    for (const SequenceKey& entry : table) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// CSI n ~ codes: VT220 editing keys and function keys. 25-34 are F13-F20,
// which rxvt and the Linux console send for Shift with F3-F10 (their Shift
// F1 and F2 are the F11 and F12 codes and cannot be told apart). Not here:
// 200/201 (paste marks), 57427 (keypad 5), ...
constexpr std::array<SequenceKey, 28> kTildeKeys{{
    {1, Key::Home},        {7, Key::Home},        {2, Key::Insert},      {3, Key::Delete},
    {4, Key::End},         {8, Key::End},         {5, Key::PageUp},      {6, Key::PageDown},
    {11, Key::F1},         {12, Key::F2},         {13, Key::F3},         {14, Key::F4},
    {15, Key::F5},         {17, Key::F6},         {18, Key::F7},         {19, Key::F8},
    {20, Key::F9},         {21, Key::F10},        {23, Key::F11},        {24, Key::F12},
    {25, Key::F3, kShift}, {26, Key::F4, kShift}, {28, Key::F5, kShift}, {29, Key::F6, kShift},
    {31, Key::F7, kShift}, {32, Key::F8, kShift}, {33, Key::F9, kShift}, {34, Key::F10, kShift},
}};

// Final bytes of CSI 1;m X and SS3 X for cursor keys, Home/End and F1-F4.
constexpr std::array<SequenceKey, 10> kLetterKeys{{
    {'A', Key::Up},
    {'B', Key::Down},
    {'C', Key::Right},
    {'D', Key::Left},
    {'H', Key::Home},
    {'F', Key::End},
    {'P', Key::F1},
    {'Q', Key::F2},
    {'R', Key::F3},
    {'S', Key::F4},
}};

// The Linux console's F1-F5: ESC [ [ A to E.
constexpr std::array<SequenceKey, 5> kLinuxFunctionKeys{{
    {'A', Key::F1},
    {'B', Key::F2},
    {'C', Key::F3},
    {'D', Key::F4},
    {'E', Key::F5},
}};

// rxvt: CSI a-d are Shift with the arrows, SS3 a-d Ctrl with them.
constexpr std::array<SequenceKey, 4> kRxvtArrows{{
    {'a', Key::Up},
    {'b', Key::Down},
    {'c', Key::Right},
    {'d', Key::Left},
}};

// Kitty protocol key numbers that are not the character they type: the
// control keys, the keypad (57399-57416, typing its sign) and the
// functional keys DOS has. Pause (57362) is Break with Ctrl, and nothing
// without it; any other private-use number is a key DOS lacks.
constexpr int kKittyPause = 57362;
constexpr std::array<SequenceKey, 35> kKittyKeys{{
    {27, Key::Escape},
    {13, Key::Enter},
    {57414, Key::Enter},  // keypad Enter
    {9, Key::Tab},
    {8, Key::Backspace},
    {127, Key::Backspace},
    {57399, Key::Character, 0, '0'},
    {57400, Key::Character, 0, '1'},
    {57401, Key::Character, 0, '2'},
    {57402, Key::Character, 0, '3'},
    {57403, Key::Character, 0, '4'},
    {57404, Key::Character, 0, '5'},
    {57405, Key::Character, 0, '6'},
    {57406, Key::Character, 0, '7'},
    {57407, Key::Character, 0, '8'},
    {57408, Key::Character, 0, '9'},
    {57409, Key::Character, 0, '.'},
    {57410, Key::Character, 0, '/'},
    {57411, Key::Character, 0, '*'},
    {57412, Key::Character, 0, '-'},
    {57413, Key::Character, 0, '+'},
    {57415, Key::Character, 0, '='},
    {57416, Key::Character, 0, ','},
    {57417, Key::Left},
    {57418, Key::Right},
    {57419, Key::Up},
    {57420, Key::Down},
    {57421, Key::PageUp},
    {57422, Key::PageDown},
    {57423, Key::Home},
    {57424, Key::End},
    {57425, Key::Insert},
    {57426, Key::Delete},
    {57361, Key::PrintScreen},
    {kKittyPause, Key::CtrlBreak},
}};

constexpr int kSaturate = 1'000'000;  // larger than any key code

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Millis now) {
    for (char c : bytes) step(static_cast<std::uint8_t>(c));
    if (!bytes.empty()) lastByte_ = now;
}

void KeyDecoder::expire(Millis now) {
    if (auto until = deadline(); until && now > *until) timeOut();
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
    if (state_ == State::Ground) return std::nullopt;
    return lastByte_ + (state_ == State::Paste ? kPasteTimeout : kEscapeTimeout);
}

std::optional<KeyEvent> KeyDecoder::take() {
    if (count_ == 0) return std::nullopt;
    KeyEvent event = queue_[static_cast<std::size_t>(head_)];
    head_ = (head_ + 1) % kQueueCapacity;
    --count_;
    return event;
}

void KeyDecoder::emit(KeyEvent event) {
    if (count_ == kQueueCapacity) return;  // the caller stopped taking keys: drop the newest
    queue_[static_cast<std::size_t>((head_ + count_) % kQueueCapacity)] = event;
    ++count_;
}

void KeyDecoder::emitCharacter(std::uint8_t ch, std::uint8_t modifiers) {
    if (modifiers & (kCtrl | kAlt)) {
        emit(withModifiers(static_cast<std::uint8_t>(modifiers & ~kShift), unshift(ch)));
    } else {
        emit(typed(ch));  // Shift is already in the character
    }
}

void KeyDecoder::step(std::uint8_t byte) {
    switch (state_) {
        case State::Ground:
            ground(byte);
            return;
        case State::Escape:
            if (byte == '[') {
                startCsi(false);
            } else if (byte == 'O') {
                startCsi(false);
                state_ = State::Ss3;
            } else if (byte == kEsc) {
                state_ = State::EscapeEscape;
            } else if (byte >= 0x20 && byte < 0x7F) {
                reset();
                emitCharacter(byte, kAlt);
            } else if (byte < 0x20 || byte == 0x7F) {
                reset();
                control(byte, kAlt);  // ESC CR is Alt+Enter, ESC DEL Alt+Backspace
            } else {
                reset();
                ground(byte);
                utf8Modifiers_ = kAlt;
            }
            return;
        case State::EscapeEscape:
            if (byte == '[' || byte == 'O') {
                startCsi(true);
                if (byte == 'O') state_ = State::Ss3;
            } else if (byte == kEsc) {
                emit(pressed(Key::Escape));  // held-down Esc
            } else {
                emit(pressed(Key::Escape));
                state_ = State::Escape;
                step(byte);
            }
            return;
        case State::Csi:
            csi(byte);
            return;
        case State::LinuxFunction:
            reset();
            if (const SequenceKey* key = lookUp(kLinuxFunctionKeys, byte)) {
                emit(pressed(key->key, alt_ ? kAlt : 0));
            } else if (byte == kEsc || byte < 0x20 || byte >= 0x80) {
                step(byte);  // not part of the sequence
            }
            return;
        case State::Ss3:
            ss3(byte);
            return;
        case State::Utf8:
            utf8(byte);
            return;
        case State::Paste:
            paste(byte);
            return;
    }
}

void KeyDecoder::paste(std::uint8_t byte) {
    static constexpr std::string_view kEndMark = "\x1b[201~";
    if (byte == static_cast<std::uint8_t>(kEndMark[static_cast<std::size_t>(pasteMatched_)])) {
        if (++pasteMatched_ == static_cast<int>(kEndMark.size())) reset();
    } else {
        pasteMatched_ = byte == kEsc ? 1 : 0;
    }
}

void KeyDecoder::ground(std::uint8_t byte) {
    utf8Modifiers_ = kNoModifier;
    if (byte == kEsc) {
        state_ = State::Escape;
    } else if (byte < 0x20 || byte == 0x7F) {
        control(byte, kNoModifier);
    } else if (byte < 0x80) {
        emit(typed(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        utf8Code_ = byte & 0x1Fu;
        utf8Left_ = 1;
        utf8Min_ = 0x80;
        state_ = State::Utf8;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8Code_ = byte & 0x0Fu;
        utf8Left_ = 2;
        utf8Min_ = 0x800;
        state_ = State::Utf8;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8Code_ = byte & 0x07u;
        utf8Left_ = 3;
        utf8Min_ = 0x10000;
        state_ = State::Utf8;
    }
    // 0x80-0xC1 and 0xF5-0xFF never begin a character: dropped.
}

void KeyDecoder::control(std::uint8_t byte, std::uint8_t modifiers) {
    switch (byte) {
        case 0x0D:
            emit(pressed(Key::Enter, modifiers));
            return;
        case 0x7F:
        case 0x08:
            emit(pressed(Key::Backspace, modifiers));
            return;
        case 0x09:
            emit(pressed(Key::Tab, modifiers));
            return;
        case 0x00:
            emit(withModifiers(kCtrl | modifiers, '2'));
            return;
        case 0x1C:
            emit(withModifiers(kCtrl | modifiers, '\\'));
            return;
        case 0x1D:
            emit(withModifiers(kCtrl | modifiers, ']'));
            return;
        case 0x1E:
            emit(withModifiers(kCtrl | modifiers, '6'));
            return;
        case 0x1F:
            emit(withModifiers(kCtrl | modifiers, '-'));
            return;
        default:  // 0x01-0x1A, Ctrl with a letter (0x0A is Ctrl-J, not Enter)
            emit(withModifiers(kCtrl | modifiers, static_cast<std::uint8_t>('a' + byte - 1)));
            return;
    }
}

void KeyDecoder::utf8(std::uint8_t byte) {
    if (byte < 0x80 || byte > 0xBF) {  // broken character: drop it, read the byte afresh
        reset();
        step(byte);
        return;
    }
    utf8Code_ = (utf8Code_ << 6) | (byte & 0x3Fu);
    if (--utf8Left_ > 0) return;
    reset();
    bool valid = utf8Code_ >= utf8Min_ && utf8Code_ <= 0x10FFFF && (utf8Code_ < 0xD800 || utf8Code_ > 0xDFFF);
    if (valid) typedCodePoint(utf8Code_, utf8Modifiers_);
}

void KeyDecoder::typedCodePoint(char32_t cp, std::uint8_t modifiers) {
    auto byte = cp437::byteFor(cp);
    if (!byte || *byte < 0x20) return;  // no key of the code page types it
    emitCharacter(*byte, modifiers);
}

void KeyDecoder::startCsi(bool alt) {
    state_ = State::Csi;
    alt_ = alt;
    params_.fill(0);
    paramCount_ = 0;
    eventType_ = 0;
    subField_ = 0;
    marker_ = 0;
    intermediate_ = false;
    malformed_ = false;
    length_ = 0;
}

int KeyDecoder::param(int i, int fallback) const {
    if (i >= paramCount_ || i >= kMaxParams || params_[static_cast<std::size_t>(i)] == 0) return fallback;
    return params_[static_cast<std::size_t>(i)];
}

void KeyDecoder::csi(std::uint8_t byte) {
    if (byte == kEsc || byte < 0x20 || byte >= 0x80) {  // cannot be inside a sequence
        reset();
        step(byte);
        return;
    }
    if (byte == 0x7F) return;  // ignored inside sequences, as terminals do
    if (++length_ > kMaxSequenceBytes) malformed_ = true;
    if (byte == '[' && length_ == 1) {
        state_ = State::LinuxFunction;
        return;
    }
    if (byte >= '0' && byte <= '9') {
        if (intermediate_) malformed_ = true;
        if (paramCount_ == 0) paramCount_ = 1;
        int index = paramCount_ - 1;
        int digit = byte - '0';
        if (subField_ == 0 && index < kMaxParams) {
            auto& value = params_[static_cast<std::size_t>(index)];
            value = std::min(value * 10 + digit, kSaturate);
        } else if (subField_ == 1 && index == 1) {
            eventType_ = std::min(eventType_ * 10 + digit, kSaturate);
        }
    } else if (byte == ';') {
        if (intermediate_) malformed_ = true;
        paramCount_ = std::min(std::max(paramCount_, 1) + 1, kSaturate);
        subField_ = 0;
    } else if (byte == ':') {
        if (paramCount_ == 0) paramCount_ = 1;
        ++subField_;
    } else if (byte >= 0x3C && byte <= 0x3F) {  // < = > ?
        if (length_ == 1) {
            marker_ = byte;
        } else {
            malformed_ = true;
        }
    } else if (byte >= 0x20 && byte <= 0x2F) {
        // rxvt ends Shift-modified editing keys with '$' where xterm uses '~'.
        if (byte == '$' && marker_ == 0 && !intermediate_ && paramCount_ == 1) {
            dispatchCsi(byte);
        } else {
            intermediate_ = true;
        }
    } else {  // 0x40-0x7E
        dispatchCsi(byte);
    }
}

// Answers to the start-up queries. True when the sequence was one.
bool KeyDecoder::dispatchReply(std::uint8_t final) {
    if (marker_ == '?') {
        if (final == 'u') ++replies_.keyboardReplies;
        if (final == 'c' && replies_.primaryAttributes++ == 0) {
            replies_.primaryClass = param(0, 0);
            expectedReports_ = 0;
        }
        return true;  // other replies (mode reports, ...) give nothing
    }
    if (marker_ == '>' && final == 'c') {
        if (replies_.secondaryAttributes++ == 0) replies_.secondaryType = param(0, 0);
        return true;
    }
    if (marker_ == 0 && !intermediate_ && final == 'R' && paramCount_ == 2 && expectedReports_ > 0) {
        --expectedReports_;
        if (replies_.cursorReports < TerminalReplies::kMaxCursorReports) {
            replies_.reportedColumns[replies_.cursorReports] = param(1, 1);
        }
        ++replies_.cursorReports;
        return true;
    }
    return false;
}

void KeyDecoder::dispatchCsi(std::uint8_t final) {
    reset();
    if (malformed_) return;
    if (dispatchReply(final)) {
        // No terminal puts an ESC before an answer: the first of ESC ESC was
        // an Esc typed just before the answer came (or typed ahead of the
        // start, with the start-up answers right behind it).
        if (alt_) emit(pressed(Key::Escape));
        return;
    }
    if (marker_ != 0 || intermediate_) return;
    if (eventType_ == 3) return;  // a key release, should a terminal send one
    std::uint8_t extra = alt_ ? kAlt : kNoModifier;

    if (final == '~' && paramCount_ == 1 && param(0, 0) == 200) {
        state_ = State::Paste;  // dropped whole: pasted text is not typed keys
        pasteMatched_ = 0;
        return;
    }
    if (const SequenceKey* key = lookUp(kLetterKeys, final)) {
        if (final == 'R' && paramCount_ != 0) {
            // CSI 1;m R is F3 with modifiers; CSI row;col R is a cursor report.
            int m = param(1, 0);
            if (paramCount_ != 2 || param(0, 1) != 1 || m < 2 || m > 16) return;
        }
        emit(pressed(key->key, legacyModifiers(param(1, 1)) | extra));
        return;
    }
    if (const SequenceKey* key = lookUp(kRxvtArrows, final)) {
        if (paramCount_ == 0) emit(pressed(key->key, kShift | extra));
        return;
    }
    switch (final) {
        case 'Z':
            emit(pressed(Key::Tab, kShift | legacyModifiers(param(1, 1)) | extra));
            return;
        case 'u':
            kittyKey(param(0, 0), kittyModifiers(param(1, 1)), extra);
            return;
        case '~':
        case '$':
        case '^':
        case '@': {
            int code = param(0, 0);
            if (final == '~' && code == 27 && paramCount_ >= 3) {  // xterm modifyOtherKeys
                kittyKey(param(2, 0), legacyModifiers(param(1, 1)), extra);
                return;
            }
            const SequenceKey* key = lookUp(kTildeKeys, code);
            if (!key) return;
            std::uint8_t mods = key->modifiers | legacyModifiers(param(1, 1)) | extra;
            if (final == '$') mods |= kShift;
            if (final == '^') mods |= kCtrl;
            if (final == '@') mods |= kCtrl | kShift;
            emit(pressed(key->key, mods));
            return;
        }
        default:
            return;  // E and G (keypad 5), mouse reports, unknown keys
    }
}

void KeyDecoder::kittyKey(int code, std::uint8_t modifiers, std::uint8_t extra) {
    modifiers |= extra;
    if (const SequenceKey* key = lookUp(kKittyKeys, code)) {
        if (key->key == Key::Character) {
            emitCharacter(key->ch, modifiers);
        } else if (code != kKittyPause) {
            emit(pressed(key->key, modifiers | key->modifiers));
        } else if (modifiers & kCtrl) {
            emit(pressed(key->key));
        }
        return;
    }
    // Any other private-use number is a key DOS lacks (F13 and up, media,
    // lone modifiers, lock keys); below 32 there is nothing left to map.
    if (code < 0x20 || (code >= 57344 && code <= 63743) || code > 0x10FFFF) return;
    auto byte = code < 0x7F ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(code))
                            : cp437::byteFor(static_cast<char32_t>(code));
    if (!byte || *byte < 0x20 || *byte == 0x7F) return;
    std::uint8_t ch = *byte;
    // The code is the unshifted key; a Shift alone (not sent for text keys
    // under "disambiguate", but allowed) makes a letter upper case.
    if ((modifiers & (kCtrl | kAlt)) == 0 && (modifiers & kShift) && ch >= 'a' && ch <= 'z') {
        ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
    }
    emitCharacter(ch, modifiers);
}

void KeyDecoder::ss3(std::uint8_t byte) {
    if (byte == kEsc || byte < 0x20 || byte >= 0x80) {
        reset();
        step(byte);
        return;
    }
    if (byte == 0x7F) return;
    if (++length_ > kMaxSequenceBytes) malformed_ = true;
    if (byte >= '0' && byte <= '9') {  // an old xterm form: SS3 m X
        paramCount_ = 1;
        params_[0] = std::min(params_[0] * 10 + (byte - '0'), kSaturate);
        return;
    }
    if (byte < 0x40) {
        malformed_ = true;
        return;
    }
    reset();
    if (malformed_) return;
    std::uint8_t mods = legacyModifiers(param(0, 1)) | (alt_ ? kAlt : kNoModifier);
    if (const SequenceKey* key = lookUp(kLetterKeys, byte)) {
        emit(pressed(key->key, mods));
    } else if (const SequenceKey* arrow = lookUp(kRxvtArrows, byte)) {
        emit(pressed(arrow->key, kCtrl | mods));
    } else if (byte == 'M') {
        emit(pressed(Key::Enter, mods));  // keypad Enter in application mode
    } else if (byte >= 'j' && byte <= 'y') {
        constexpr std::string_view kKeypad = "*+,-./0123456789";  // SS3 j-y
        emitCharacter(static_cast<std::uint8_t>(kKeypad[static_cast<std::size_t>(byte - 'j')]), mods);
    } else if (byte == 'X') {
        emitCharacter('=', mods);
    }
}

void KeyDecoder::timeOut() {
    State was = state_;
    reset();
    switch (was) {
        case State::Escape:
            emit(pressed(Key::Escape));
            return;
        case State::EscapeEscape:
            emit(pressed(Key::Escape));
            emit(pressed(Key::Escape));
            return;
        case State::Csi:
        case State::Ss3:
            // ESC [ or ESC O with nothing after it was Alt with that key.
            if (length_ != 0) return;  // a sequence cut short: dropped
            if (alt_) emit(pressed(Key::Escape));
            emitCharacter(was == State::Csi ? '[' : 'O', kAlt);
            return;
        default:
            return;  // a cut-off character or Linux console key: dropped
    }
}

}  // namespace zelva
