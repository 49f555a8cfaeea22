// The key decoder as one table: byte chunks, each read some milliseconds
// after the one before, and the keys they must give.

#include "console/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/case_name.hpp"

namespace zelva {

// GoogleTest finds this overload through the argument's namespace, so it has to stay in zelva,
// outside the unnamed namespace. The casts to int matter because a std::uint8_t goes to a stream
// as a character: without them a Ctrl or code page byte would land in the failure message raw
// instead of as a number.
void PrintTo(const KeyEvent& e, std::ostream* os) {
    *os << "{key " << static_cast<int>(e.key) << ", mods " << static_cast<int>(e.modifiers) << ", ch "
        << static_cast<int>(e.ch) << "}";
}

namespace {

using Millis = KeyDecoder::Millis;

struct Chunk {
    Millis gap;  // since the chunk before: the terminal was quiet that long
    // A std::string, so one read may hold a NUL byte, which the "nul is ctrl-2" case needs.
    std::string bytes;
};

struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    // The full expected output in order; an empty list means the bytes must be swallowed without
    // giving a key.
    std::vector<KeyEvent> keys;
};

// Feeds the chunks as the driver does: the wait before each chunk was
// quiet, so expire() first; after the last, a long quiet spell.
std::vector<KeyEvent> decode(const std::vector<Chunk>& chunks) {
    // A fresh decoder for each case, so no half-read sequence or expected reply leaks from one
    // case into the next.
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    auto drain = [&] {
        while (auto key = decoder.take()) keys.push_back(*key);
    };
    Millis t = 1000;
    for (const Chunk& chunk : chunks) {
        t += chunk.gap;
        // Must come before feed(): the decoder has to learn of the silence before it sees the new
        // bytes. With "\x1b" fed at 1000 and a gap of 51, expire(1051) gives up on the sequence
        // and Escape comes out, then "[A" is plain text. With a gap of 50, expire(1050) leaves it
        // pending and "[A" completes Up.
        decoder.expire(t);
        decoder.feed(chunk.bytes, t);
        // Emptying the queue after each read keeps a case's result independent of the decoder's
        // queue capacity.
        drain();
    }
    // Settles what is still ambiguous when the input ends: a lone "\x1b" becomes Escape only here,
    // and "\x1b[" becomes Alt-[. Without this step such cases would end with no key.
    decoder.expire(t + 1000);
    drain();
    return keys;
}

// For cases where timing plays no part: everything arrives in one read. A literal passed here is
// cut at its first NUL, so a case with a NUL has to build its string with an explicit length.
std::vector<Chunk> at0(std::string bytes) {
    return {{0, std::move(bytes)}};
}

// Takes the character of the key, not the control code it sends: byte 0x01 is expected as
// ctrl('a'), which holds 0x61.
constexpr KeyEvent ctrl(char c) {
    return withModifiers(kCtrl, static_cast<std::uint8_t>(c));
}
// Takes an unsigned byte because the character may be a code page byte above 0x7F, such as 0x82
// for the UTF-8 bytes c3 a9.
constexpr KeyEvent alt(std::uint8_t c) {
    return withModifiers(kAlt, c);
}
constexpr KeyEvent key(Key k, std::uint8_t mods = kNoModifier) {
    return pressed(k, mods);
}
const KeyEvent kEscape = pressed(Key::Escape);

// Modifier parameters are one more than a bit sum: Shift 1, Alt 2, Ctrl 4, and Meta 8, which
// counts as Alt here. So "1;6D" is 6 - 1 = 5 = 4 + 1, Ctrl-Shift-Left, and "1;13A" is 12 = 8 + 4,
// Ctrl-Alt-Up. The kitty protocol adds 64 for Caps Lock and 128 for Num Lock, which must be masked
// off: 197 - 1 = 196 = 128 + 64 + 4 leaves Ctrl. No case announces cursor reports, so "\x1b[1;3R"
// means Alt-F3 in this table.
const std::vector<Case> kCases = {
    // Text and control bytes.
    {"ascii", at0("aZ~ 0"), {typed('a'), typed('Z'), typed('~'), typed(' '), typed('0')}},
    {"enter", at0("\r"), {key(Key::Enter)}},
    {"backspace both ways", at0("\x7f\x08"), {key(Key::Backspace), key(Key::Backspace)}},
    {"tab", at0("\t"), {key(Key::Tab)}},
    {"line feed is ctrl-j", at0("\n"), {ctrl('j')}},
    {"ctrl letters", at0("\x01\x03\x11\x1a"), {ctrl('a'), ctrl('c'), ctrl('q'), ctrl('z')}},
    {"nul is ctrl-2", at0(std::string(1, '\0')), {ctrl('2')}},
    {"ctrl signs", at0("\x1c\x1d\x1e\x1f"), {ctrl('\\'), ctrl(']'), ctrl('6'), ctrl('-')}},
    {"utf-8 to code page bytes",
     at0("\xc3\xa9\xe2\x96\x91\xc3\xbf\xce\xb1"),
     {typed(0x82), typed(0xB0), typed(0x98), typed(0xE0)}},
    {"no-break space is 255", at0("\xc2\xa0"), {typed(0xFF)}},
    {"characters without a byte give nothing",
     at0("\xe2\x82\xac\xe2\x98\xba"
         "x"),
     {typed('x')}},
    {"utf-8 split across reads", {{0, "\xe2"}, {5, "\x96"}, {5, "\x88"}}, {typed(0xDB)}},
    {"broken utf-8 is dropped", at0("\xff\xc3(\x80\xc0\xaf\xed\xa0\x80z"), {typed('('), typed('z')}},
    {"utf-8 cut off by a pause", {{0, "\xe2\x96"}, {100, "a"}}, {typed('a')}},

    // Esc, alone and as the Alt prefix.
    {"lone esc", at0("\x1b"), {kEscape}},
    {"esc then bytes after the timeout", {{0, "\x1b"}, {51, "[A"}}, {kEscape, typed('['), typed('A')}},
    {"esc then bytes just within it", {{0, "\x1b"}, {50, "[A"}}, {key(Key::Up)}},
    {"held esc", at0("\x1b\x1b\x1b"), {kEscape, kEscape, kEscape}},
    {"esc esc before a key sequence is alt", at0("\x1b\x1b[A"), {key(Key::Up, kAlt)}},
    {"esc esc before ss3 is alt", at0("\x1b\x1bOP"), {key(Key::F1, kAlt)}},
    {"esc esc before a letter", at0("\x1b\x1bx"), {kEscape, alt('x')}},
    {"esc esc then silence", {{0, "\x1b\x1b"}, {80, "\r"}}, {kEscape, kEscape, key(Key::Enter)}},
    {"alt letters lose shift", at0("\x1bx\x1bX"), {alt('x'), alt('x')}},
    {"alt signs lose shift", at0("\x1b!\x1b_\x1b+\x1b-"), {alt('1'), alt('-'), alt('='), alt('-')}},
    {"alt space", at0("\x1b "), {alt(' ')}},
    {"alt enter", at0("\x1b\r"), {key(Key::Enter, kAlt)}},
    {"alt backspace", at0("\x1b\x7f"), {key(Key::Backspace, kAlt)}},
    {"alt ctrl letter", at0("\x1b\x01"), {withModifiers(kCtrl | kAlt, 'a')}},
    {"alt utf-8", at0("\x1b\xc3\xa9"), {alt(0x82)}},
    {"alt [ alone", at0("\x1b["), {alt('[')}},
    {"alt O alone", at0("\x1bO"), {alt('o')}},
    {"esc then alt [", at0("\x1b\x1b["), {kEscape, alt('[')}},

    // xterm.
    {"xterm arrows",
     at0("\x1b[A\x1b[B\x1b[C\x1b[D"),
     {key(Key::Up), key(Key::Down), key(Key::Right), key(Key::Left)}},
    {"application arrows",
     at0("\x1bOA\x1bOB\x1bOC\x1bOD"),
     {key(Key::Up), key(Key::Down), key(Key::Right), key(Key::Left)}},
    {"home and end",
     at0("\x1b[H\x1b[F\x1bOH\x1bOF"),
     {key(Key::Home), key(Key::End), key(Key::Home), key(Key::End)}},
    {"modifier parameters",
     at0("\x1b[1;2A\x1b[1;3B\x1b[1;5C\x1b[1;6D\x1b[1;8H"),
     {key(Key::Up, kShift), key(Key::Down, kAlt), key(Key::Right, kCtrl), key(Key::Left, kCtrl | kShift),
      key(Key::Home, kShift | kAlt | kCtrl)}},
    {"meta counts as alt", at0("\x1b[1;9F\x1b[1;13A"), {key(Key::End, kAlt), key(Key::Up, kAlt | kCtrl)}},
    {"f1-f4", at0("\x1bOP\x1bOQ\x1bOR\x1bOS"), {key(Key::F1), key(Key::F2), key(Key::F3), key(Key::F4)}},
    {"f1-f4 with modifiers",
     at0("\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;2S"),
     {key(Key::F1, kShift), key(Key::F2, kCtrl), key(Key::F3, kAlt), key(Key::F4, kShift)}},
    {"editing keys",
     at0("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"),
     {key(Key::Insert), key(Key::Delete), key(Key::PageUp), key(Key::PageDown)}},
    {"f5-f12",
     at0("\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"),
     {key(Key::F5), key(Key::F6), key(Key::F7), key(Key::F8), key(Key::F9), key(Key::F10), key(Key::F11),
      key(Key::F12)}},
    {"tilde keys with modifiers",
     at0("\x1b[5;5~\x1b[24;2~\x1b[3;3~"),
     {key(Key::PageUp, kCtrl), key(Key::F12, kShift), key(Key::Delete, kAlt)}},
    {"shift-tab", at0("\x1b[Z"), {key(Key::Tab, kShift)}},
    {"modifyOtherKeys", at0("\x1b[27;5;105~\x1b[27;3;13~"), {ctrl('i'), key(Key::Enter, kAlt)}},
    {"keypad in application mode", at0("\x1bOM\x1bOk\x1bOp"), {key(Key::Enter), typed('+'), typed('0')}},

    // VT220 and rxvt.
    {"vt220 function keys",
     at0("\x1b[11~\x1b[12~\x1b[13~\x1b[14~"),
     {key(Key::F1), key(Key::F2), key(Key::F3), key(Key::F4)}},
    {"vt220 home and end",
     at0("\x1b[1~\x1b[4~\x1b[7~\x1b[8~"),
     {key(Key::Home), key(Key::End), key(Key::Home), key(Key::End)}},
    {"rxvt suffixes",
     at0("\x1b[2$\x1b[3^\x1b[7@\x1b[11^\x1b[6$"),
     {key(Key::Insert, kShift), key(Key::Delete, kCtrl), key(Key::Home, kCtrl | kShift), key(Key::F1, kCtrl),
      key(Key::PageDown, kShift)}},
    {"rxvt shifted function keys",
     at0("\x1b[25~\x1b[29~\x1b[34~\x1b[28^"),
     {key(Key::F3, kShift), key(Key::F6, kShift), key(Key::F10, kShift), key(Key::F5, kShift | kCtrl)}},
    {"rxvt shift arrows",
     at0("\x1b[a\x1b[b\x1b[c\x1b[d"),
     {key(Key::Up, kShift), key(Key::Down, kShift), key(Key::Right, kShift), key(Key::Left, kShift)}},
    {"rxvt ctrl arrows", at0("\x1bOa\x1bOd"), {key(Key::Up, kCtrl), key(Key::Left, kCtrl)}},

    // Linux console.
    {"linux f1-f5", at0("\x1b[[A\x1b[[B\x1b[[E"), {key(Key::F1), key(Key::F2), key(Key::F5)}},
    {"linux unknown", at0("\x1b[[Zq"), {typed('q')}},

    // kitty keyboard protocol.
    {"kitty esc", at0("\x1b[27u"), {kEscape}},
    {"kitty esc needs no wait", {{0, "\x1b[27u"}, {1, "\r"}}, {kEscape, key(Key::Enter)}},
    {"kitty ctrl letter", at0("\x1b[97;5u"), {ctrl('a')}},
    {"kitty lock keys are masked",
     at0("\x1b[97;69u\x1b[97;133u\x1b[99;197u"),
     {ctrl('a'), ctrl('a'), ctrl('c')}},
    {"kitty alt keeps the key, not shift", at0("\x1b[97;4u\x1b[49;3u"), {alt('a'), alt('1')}},
    {"kitty named keys",
     at0("\x1b[13;3u\x1b[9;2u\x1b[127;5u\x1b[27;3u"),
     {key(Key::Enter, kAlt), key(Key::Tab, kShift), key(Key::Backspace, kCtrl), key(Key::Escape, kAlt)}},
    {"kitty alt with a latin letter", at0("\x1b[233;3u"), {alt(0x82)}},
    {"kitty alternate keys ignored", at0("\x1b[97:65;6u"), {ctrl('a')}},
    {"kitty f3", at0("\x1b[13~\x1b[13;5~"), {key(Key::F3), key(Key::F3, kCtrl)}},
    {"kitty keypad",
     at0("\x1b[57414u\x1b[57399u\x1b[57413u\x1b[57419;5u\x1b[57426u"),
     {key(Key::Enter), typed('0'), typed('+'), key(Key::Up, kCtrl), key(Key::Delete)}},
    {"kitty ctrl-pause is break", at0("\x1b[57362;5u\x1b[57362u"), {key(Key::CtrlBreak)}},
    {"kitty print screen", at0("\x1b[57361;5u"), {key(Key::PrintScreen, kCtrl)}},
    {"kitty keys dos lacks", at0("\x1b[57376u\x1b[57441;2u\x1b[57358u\x1b[57428u"), {}},
    {"kitty release ignored", at0("\x1b[97;5:3u\x1b[97;5:1u"), {ctrl('a')}},

    // Terminal replies: read whole, no key.
    {"device attributes", at0("\x1b[?62;22cx"), {typed('x')}},
    {"keyboard flags", at0("\x1b[?1u\x1b[?0uy"), {typed('y')}},
    {"cursor reports", at0("\x1b[24;80R\x1b[1;1R\x1b[3;7R"), {}},
    {"secondary attributes", at0("\x1b[>1;10;0c"), {}},
    {"mode report", at0("\x1b[?2026;2$y"), {}},
    {"linux console attributes", at0("\x1b[?6cx"), {typed('x')}},
    {"reply split across reads", {{0, "\x1b[?62;1;2;6"}, {5, ";7;8;9;15;18;21;22c"}, {5, "q"}}, {typed('q')}},
    {"esc typed just before a reply",
     {{0, "\x1b"}, {5, "\x1b[?62;22c\x1b"}, {5, "\x1b[>1;10;0c"}},
     {key(Key::Escape), key(Key::Escape)}},

    // Bracketed paste: dropped whole, whatever it holds.
    {"paste dropped whole", at0("a\x1b[200~x\r`\x1b[A\x1b[201~b"), {typed('a'), typed('b')}},
    {"paste and its end mark split", {{0, "\x1b[200~ab"}, {5, "\r\x1b[20"}, {5, "1~c"}}, {typed('c')}},
    {"esc inside a paste", at0("\x1b[200~\x1b\x1b[201~z"), {typed('z')}},
    {"paste whose end never comes",
     {{0, "\x1b[200~ab"}, {KeyDecoder::kPasteTimeout, "cd"}, {KeyDecoder::kPasteTimeout + 1, "e"}},
     {typed('e')}},

    // Garbage.
    {"unknown final", at0("\x1b[99X\x1b[5n"), {}},
    {"unknown tilde code", at0("\x1b[99~\x1b[200~\x1b[201~"), {}},
    {"intermediate byte", at0("\x1b[1 q\x1b[4;2$y"), {}},
    {"over-long sequence", at0("\x1b[" + std::string(300, '1') + "Ab"), {typed('b')}},
    {"sequence broken by esc", at0("\x1b[1;\x1b[B"), {key(Key::Down)}},
    {"unknown ss3", at0("\x1bOz\x1bO~"), {}},
    {"sequence cut off by a pause", {{0, "\x1b[1;5"}, {100, "A"}}, {typed('A')}},

    // Sequences split across reads.
    {"csi split three ways", {{0, "\x1b["}, {30, "1;"}, {30, "5D"}}, {key(Key::Left, kCtrl)}},
    {"ss3 split", {{0, "\x1bO"}, {10, "P"}}, {key(Key::F1)}},
    {"kitty split", {{0, "\x1b[9"}, {10, "7;5u"}}, {ctrl('a')}},
    {"keys around a split sequence", {{0, "a\x1b[1"}, {10, "5~b"}}, {typed('a'), key(Key::F5), typed('b')}},
};

// Keeps failure output to the case's name; without it GoogleTest would fall back to dumping the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, GivesTheKeys) {
    // Compares whole lists, so a surplus key or a wrong order fails just as a missing key does.
    EXPECT_EQ(decode(GetParam().chunks), GetParam().keys);
}

// GoogleTest requires the generated names to be unique within the suite, so a new row needs a name
// that caseName keeps distinct from the others.
INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTable, ::testing::ValuesIn(kCases), caseName<Case>);

TEST(KeyDecoder, DeadlineIsTheLastMomentASequenceMayContinue) {
    KeyDecoder decoder;
    // Nothing is pending yet, so there is no moment to wake up for.
    EXPECT_FALSE(decoder.deadline().has_value());
    decoder.feed("\x1b", 100);
    ASSERT_EQ(decoder.deadline(), std::optional<Millis>(100 + KeyDecoder::kEscapeTimeout));
    // The deadline itself still belongs to the sequence: expiring at exactly this time releases
    // nothing, and one millisecond later Escape comes out.
    decoder.expire(100 + KeyDecoder::kEscapeTimeout);
    EXPECT_EQ(decoder.queued(), 0);
    decoder.expire(101 + KeyDecoder::kEscapeTimeout);
    EXPECT_EQ(decoder.take(), std::optional<KeyEvent>(pressed(Key::Escape)));
    EXPECT_FALSE(decoder.deadline().has_value());

    // Starts a second sequence that stays unfinished, since neither "\x1b[" nor "\x1b[1" has a
    // final byte.
    decoder.feed("\x1b[", 200);
    decoder.feed("1", 240);  // each byte extends the wait
    // Counted from the byte at 240, not from the start of the sequence at 200.
    EXPECT_EQ(decoder.deadline(), std::optional<Millis>(240 + KeyDecoder::kEscapeTimeout));
}

TEST(KeyDecoder, CollectsTheRepliesToTheStartUpQueries) {
    KeyDecoder decoder;
    // Has to precede the replies: it is what makes "\x1b[1;2R" count as a cursor report rather
    // than as a key.
    decoder.expectCursorReports(2);
    decoder.feed("\x1b[?1u", 0);
    // The keyboard reply and the device attributes are counted apart, although both start with
    // "\x1b[?"; the final byte, u or c, tells them apart.
    EXPECT_EQ(decoder.replies().keyboardReplies, 1);
    EXPECT_EQ(decoder.replies().primaryAttributes, 0);
    // Shaped like Shift-F3 and Alt-F3, but asked for.
    decoder.feed("\x1b[1;2R\x1b[1;3R\x1b[>83;40900;0c\x1b[?62;22c", 0);
    // None of the four replies may leak out as a key, not even the two that look like F3.
    EXPECT_EQ(decoder.queued(), 0);
    EXPECT_EQ(decoder.replies().cursorReports, 2);
    // The column is the second number of the report: "1;2R" gives 2 and "1;3R" gives 3, stored in
    // order of arrival.
    EXPECT_EQ(decoder.replies().reportedColumns[0], 2);
    EXPECT_EQ(decoder.replies().reportedColumns[1], 3);
    // The first number after the ">" of the secondary attributes; the two after it are not checked
    // here.
    EXPECT_EQ(decoder.replies().secondaryType, 83);
    EXPECT_EQ(decoder.replies().primaryAttributes, 1);
    EXPECT_EQ(decoder.replies().primaryClass, 62);
    EXPECT_EQ(decoder.replies().keyboardReplies, 1);
}

// The primary device attributes act as the fence: once they arrive, a report still owed is no
// longer waited for. Otherwise a terminal that answers too few queries would have a later Shift-F3
// taken for a reply.
TEST(KeyDecoder, CursorReportsAreExpectedOnlyUntilTheFence) {
    KeyDecoder decoder;
    decoder.expectCursorReports(2);
    decoder.feed("\x1b[1;2R\x1b[?6c\x1b[1;2R", 0);  // one report came, then the fence
    EXPECT_EQ(decoder.replies().cursorReports, 1);
    EXPECT_EQ(decoder.replies().primaryClass, 6);
    // The same bytes as the first report, now read as a key: parameter 2 - 1 = 1, which is Shift.
    EXPECT_EQ(decoder.take(), std::optional<KeyEvent>(pressed(Key::F3, kShift)));
}

TEST(KeyDecoder, KeepsTheOldestKeysWhenNobodyTakesThem) {
    KeyDecoder decoder;
    // Capacity + 51 keys in a single read with nobody taking any, so 51 of them find no room.
    decoder.feed("a" + std::string(KeyDecoder::kQueueCapacity + 50, 'b'), 0);
    EXPECT_EQ(decoder.queued(), KeyDecoder::kQueueCapacity);
    // Shows which end gives way: the first key is still at the front, so the surplus was dropped
    // from the newest.
    EXPECT_EQ(decoder.take(), std::optional<KeyEvent>(typed('a')));
}

// Random bytes, cut into random reads: whatever they were, once the terminal
// has been quiet the next key comes through as itself, and no plain
// character key ever carries a control byte.
TEST(KeyDecoder, RecoversFromAnyGarbage) {
    // A fixed seed, and plain remainders instead of the library's distributions, whose results may
    // differ between implementations, so a failing round can be repeated.
    std::mt19937 random(20261222);
    // Weighted towards bytes that open, extend or finish sequences, with Esc three times and "["
    // twice, because evenly random bytes would seldom form one. The last four are pieces of UTF-8
    // characters.
    const std::string alphabet = std::string("\x1b\x1b\x1b[[O;:?0123456789~uABCDPRZa\x7f\r\xc3\xa9\xe2\x80");
    for (int round = 0; round < 3000; ++round) {
        KeyDecoder decoder;
        Millis t = 0;
        int chunks = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < chunks; ++c) {
            std::string bytes;
            // 0 to 23 bytes, so empty reads are tried too.
            int size = static_cast<int>(random() % 24);
            for (int i = 0; i < size; ++i) {
                bytes += random() % 3 == 0 ? static_cast<char>(random() % 256)
                                           : alphabet[random() % alphabet.size()];
            }
            // Gaps of 0 to 79 ms fall on both sides of the escape timeout, so some sequences
            // continue across reads and others are cut off.
            t += static_cast<Millis>(random() % 80);
            decoder.expire(t);
            decoder.feed(bytes, t);
        }
        t += 1000;
        // Ends whatever the garbage left open; without it the "k" could be taken as part of an
        // unfinished sequence.
        decoder.expire(t);
        decoder.feed("k", t);
        std::optional<KeyEvent> last;
        // Nothing was taken until now, so the keys from up to 4 * 23 = 92 garbage bytes share the
        // queue with the "k". As a full queue drops the newest key, a capacity too small for them
        // would lose the "k" and fail the round.
        while (auto key = decoder.take()) {
            if (key->key == Key::Character && key->modifiers == kNoModifier) {
                // Control bytes must come out as named keys or with a modifier, so a bare
                // character below 0x20 means one slipped through as text.
                ASSERT_GE(key->ch, 0x20) << "round " << round;
            }
            last = key;
        }
        // Only the last key is fixed, since the garbage may rightly give keys of its own. If
        // nothing came out at all, last is empty and this fails too.
        ASSERT_EQ(last, std::optional<KeyEvent>(typed('k'))) << "round " << round;
    }
}

}  // namespace
}  // namespace zelva
