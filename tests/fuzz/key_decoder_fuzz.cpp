// Fuzzes the key decoder the way the terminal platform drives it: bytes
// arrive in chunks of random size after random gaps, a quiet terminal lets
// a begun sequence time out, and keys are taken now and then.
//
// Input: repeated records of three control bytes and the chunk itself:
//   size  1 + size % 64 bytes follow (fewer where the input ends)
//   gap   the milliseconds before the chunk arrives: 0 below 128, else gap - 128
//   take  how many keys the caller takes after it (15: all of them)
//
// Checked, besides what the sanitizers and libFuzzer's time-out catch:
// - the queue never holds more than its capacity, and a decoder never
//   taken from keeps exactly the first keys of the stream;
// - a caller that feeds no more than the room the header promises loses no
//   key: taking late gives the same keys as taking at once;
// - no more keys than bytes;
// - deadline() is the last moment a byte may continue the sequence: an
//   expiry at it settles nothing, one after it leaves nothing begun;
// - every key is a well-formed event, and the console maps it to a valid
//   poll text (one byte, not 0; or 0 and a code, not 0) or to nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/key_event.hpp"
#include "console/key_table.hpp"
#include "console/terminal/key_decoder.hpp"
#include "tests/fuzz/fuzz_input.hpp"

namespace {

using zelva::Key;
using zelva::KeyDecoder;
using zelva::KeyEvent;

using zelva::fuzzing::check;
using zelva::fuzzing::Input;

void checkKey(const KeyEvent& key) {
    check(key.key <= Key::PrintScreen);
    check((key.modifiers & ~(zelva::kShift | zelva::kAlt | zelva::kCtrl)) == 0);
    if (key.key == Key::Character) {
        if (key.modifiers & (zelva::kCtrl | zelva::kAlt)) {
            // The key, not what Shift made of it.
            check((key.modifiers & zelva::kShift) == 0);
            check(key.ch >= 0x20 && !(key.ch >= 'A' && key.ch <= 'Z'));
        } else {
            check(key.modifiers == 0);  // Shift is in the character typed
            check(key.ch >= 0x20);      // control bytes come as Ctrl with a key
        }
    } else {
        check(key.ch == 0);
    }

    const zelva::KeyMapping mapping = zelva::mapKey(key);
    switch (mapping.kind) {
        case zelva::KeyMapping::Text:
            if (mapping.text.size() == 1) {
                check(mapping.text[0] != 0);
            } else {
                check(mapping.text.size() == 2 && mapping.text[0] == 0 && mapping.text[1] != 0);
            }
            break;
        case zelva::KeyMapping::Skip:
        case zelva::KeyMapping::Drop:
            check(mapping.text.empty());
            break;
        default:
            check(false);
    }
}

void takeAll(KeyDecoder& decoder, std::vector<KeyEvent>& keys) {
    while (auto key = decoder.take()) keys.push_back(*key);
}

void checkDeadline(const KeyDecoder& decoder, KeyDecoder::Millis lastFeed) {
    const auto deadline = decoder.deadline();
    if (!deadline) return;
    // A lone ESC or a begun sequence waits kEscapeTimeout; a bracketed
    // paste waits for its end mark kPasteTimeout.
    check(*deadline == lastFeed + KeyDecoder::kEscapeTimeout ||
          *deadline == lastFeed + KeyDecoder::kPasteTimeout);
    KeyDecoder settled = decoder;
    settled.expire(*deadline);
    check(settled.queued() == decoder.queued() && settled.deadline() == deadline);
    settled.expire(*deadline + 1);
    check(!settled.deadline());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Takes as the input says, within the promised room.
    KeyDecoder paced;
    // Takes every key at once, so its queue never fills: the reference.
    KeyDecoder eager;
    // Never taken from, fed as fast: keeps the first kQueueCapacity keys.
    KeyDecoder full;
    std::vector<KeyEvent> pacedKeys, eagerKeys;

    Input in{data, size};
    KeyDecoder::Millis now = 0;
    KeyDecoder::Millis lastFeed = 0;
    std::size_t fed = 0;
    while (in.size > 0) {
        const std::size_t wanted = 1 + in.byte() % 64;
        const std::uint8_t gap = in.byte();
        const int take = in.byte() % 16;

        // The caller reads no more than the room left for keys.
        int room = KeyDecoder::kQueueCapacity - paced.queued() - KeyDecoder::kMaxPendingKeys;
        while (room <= 0) {
            pacedKeys.push_back(*paced.take());
            ++room;
        }
        const std::string_view chunk = in.bytes(std::min(wanted, static_cast<std::size_t>(room)));
        if (chunk.empty()) break;

        if (gap >= 128) {
            // Quiet until the chunk arrives: what began before may time out.
            now += gap - 128;
            for (KeyDecoder* decoder : {&paced, &eager, &full}) decoder->expire(now - 1);
        }
        for (KeyDecoder* decoder : {&paced, &eager, &full}) decoder->feed(chunk, now);
        lastFeed = now;
        fed += chunk.size();

        for (int i = 0; i < take || take == 15; ++i) {
            auto key = paced.take();
            if (!key) break;
            pacedKeys.push_back(*key);
        }
        takeAll(eager, eagerKeys);
        check(paced.queued() <= KeyDecoder::kQueueCapacity);
        check(full.queued() <= KeyDecoder::kQueueCapacity);
        check(eagerKeys.size() <= fed);
        checkDeadline(eager, lastFeed);
        check(paced.deadline() == eager.deadline());
    }

    // The terminal stays quiet: everything begun is settled.
    for (KeyDecoder* decoder : {&paced, &eager, &full}) {
        decoder->expire(now + std::max(KeyDecoder::kEscapeTimeout, KeyDecoder::kPasteTimeout) + 1);
        check(!decoder->deadline());
    }
    takeAll(paced, pacedKeys);
    takeAll(eager, eagerKeys);
    check(eagerKeys.size() <= fed);
    check(pacedKeys == eagerKeys);

    std::vector<KeyEvent> kept;
    takeAll(full, kept);
    const std::size_t expected =
        eagerKeys.size() < KeyDecoder::kQueueCapacity ? eagerKeys.size() : KeyDecoder::kQueueCapacity;
    check(kept.size() == expected);
    for (std::size_t i = 0; i < kept.size(); ++i) check(kept[i] == eagerKeys[i]);

    for (const KeyEvent& key : eagerKeys) checkKey(key);
    return 0;
}
