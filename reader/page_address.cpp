#include "reader/page_address.hpp"

#include <charconv>

namespace zelva {

int pageFromAddress(std::string_view fragment, int finalPosition) {
    if (fragment == "final") return finalPosition;
    int number = 0;
    const auto [end, error] = std::from_chars(fragment.data(), fragment.data() + fragment.size(), number);
    if (error != std::errc{} || end != fragment.data() + fragment.size()) return 1;
    return number >= 1 && number < finalPosition ? number : 1;
}

std::string addressOfPage(int position, int finalPosition) {
    if (position == finalPosition) return "final";
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, position);
    return std::string(digits, error == std::errc{} ? end : digits);
}

}  // namespace zelva
