#pragma once
// What one key poll returns: nothing, one byte, or 0 and an extended code.

#include <cstdint>
#include <string_view>

namespace zelva {

class KeyText {
public:
    constexpr KeyText() = default;
    static constexpr KeyText ordinary(std::uint8_t code) { return KeyText{1, code, 0}; }
    static constexpr KeyText extended(std::uint8_t code) { return KeyText{2, 0, code}; }

    constexpr bool empty() const { return size_ == 0; }
    constexpr int size() const { return size_; }
    constexpr std::uint8_t operator[](int i) const { return bytes_[i]; }

    // Equal when of the same length with the same bytes: the only comparison
    // the reader makes on keys.
    friend constexpr bool operator==(const KeyText& a, const KeyText& b) {
        return a.size_ == b.size_ && (a.size_ < 1 || a.bytes_[0] == b.bytes_[0]) &&
               (a.size_ < 2 || a.bytes_[1] == b.bytes_[1]);
    }

private:
    constexpr KeyText(std::uint8_t size, std::uint8_t first, std::uint8_t second)
        : size_(size), bytes_{first, second} {}
    std::uint8_t size_ = 0;
    std::uint8_t bytes_[2] = {0, 0};
};

}  // namespace zelva
