#pragma once
// What the fuzzers share: reading the fuzzer's bytes as operations, and
// failing loudly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zelva::fuzzing {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// The fuzzer's input, taken a byte or a chunk at a time; zeros once it runs out.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string_view bytes(std::size_t n) {
        n = n < size ? n : size;
        std::string_view chunk(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return chunk;
    }
};

}  // namespace zelva::fuzzing
