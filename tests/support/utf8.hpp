#pragma once
// The tests' one UTF-8 decoder. It is strict, and it is not the program's
// own encoder, so a check made with it does not lean on the code it checks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelva {

struct Utf8Char {
    char32_t codePoint;
    std::size_t length;  // bytes
};

// The character `bytes` starts with, if they start with one in its shortest
// form: no stray continuation byte, no overlong form, no surrogate, nothing
// past U+10FFFF, no sequence cut short.
std::optional<Utf8Char> decodeUtf8Char(std::string_view bytes);

// All of `bytes`, or nothing if any part is not UTF-8 as above.
std::optional<std::u32string> decodeUtf8(std::string_view bytes);

}  // namespace zelva
