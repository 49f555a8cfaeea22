/*
 * Walks raw output for CSI sequences, keeping the parameters of complete 'm' sequences and
 * counting erases, with a note of those made while a background colour was set. The second
 * function judges one such parameter list against a colour form, so a caller hands it the entries
 * the first one collected. Neither keeps state between calls.
 */
#include "tests/support/terminal_codes.hpp"

#include <cstdint>

#include "tests/support/emulator.hpp"

namespace zelva {

Codes readCodes(std::string_view bytes) {
    Codes codes;
    bool defaultBackground = true;  // what the pen is taken to be before the first code
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        // A sequence cut off by the end of the text has no final byte, so it is left out.
        if (end == bytes.size()) break;
        const std::string_view body = bytes.substr(i + 2, end - i - 2);
        const char final = bytes[end];
        if (final == 'm') {
            // The starting zero makes an empty body, as in ESC [ m, read as a reset; "38;5;9"
            // becomes 38, 5, 9.
            std::vector<int> params{0};
            for (char c : body) {
                if (c == ';') {
                    params.push_back(0);
                } else {
                    params.back() = params.back() * 10 + (c - '0');
                }
            }
            for (std::size_t k = 0; k < params.size(); ++k) {
                const int p = params[k];
                if (p == 0 || p == 49) defaultBackground = true;
                if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107) || p == 48) defaultBackground = false;
                // Steps over the colour's operands so they are not taken for codes: in 38;5;41 the
                // 41 is a palette index, not a background.
                if (p == 38 || p == 48) k += k + 1 < params.size() && params[k + 1] == 2 ? 4u : 2u;
            }
            codes.colours.push_back(params);
        } else if ((final == 'J' || final == 'K' || final == 'X') &&
                   body.find('?') == std::string_view::npos) {
            ++codes.erases;
            codes.erasesInColour += !defaultBackground;
        }
        i = end;
    }
    return codes;
}

::testing::AssertionResult usesOnly(const std::vector<int>& params, ColourForm form) {
    auto fail = [&](std::size_t at) {
        auto failure = ::testing::AssertionFailure() << "parameter " << at << " of";
        for (int p : params) failure << " " << p;
        return failure;
    };
    for (std::size_t k = 0; k < params.size(); ++k) {
        const int p = params[k];
        if (p == 0 || p == 5 || p == 25) continue;
        if (form == ColourForm::Basic16) {
            if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || (p >= 40 && p <= 47)) continue;
            // Normal intensity, only before a dark foreground.
            if (p == 22 && k + 1 < params.size() && params[k + 1] >= 30 && params[k + 1] <= 37) continue;
            return fail(k);
        }
        if (p != 38 && p != 48) return fail(k);
        // Stays false when the operands are cut short or belong to another form, so both are
        // refused.
        bool known = false;
        if (form == ColourForm::Palette256 && k + 2 < params.size() && params[k + 1] == 5) {
            for (int colour = 0; colour < 16; ++colour)
                known = known || params[k + 2] == nearestIndex(colour);
            // Moving on before the check makes a failure point at the index: a wrong n in 0;38;5;n
            // is parameter 3.
            k += 2;
        } else if (form == ColourForm::Direct && k + 4 < params.size() && params[k + 1] == 2) {
            const auto rgb =
                static_cast<std::uint32_t>(params[k + 2] << 16 | params[k + 3] << 8 | params[k + 4]);
            for (std::uint32_t vga : kVgaPalette) known = known || rgb == vga;
            k += 4;
        }
        if (!known) return fail(k);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zelva
