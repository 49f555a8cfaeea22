#pragma once
// A screen script: a constant, ordered list of console steps. Every picture
// and every page is one; the console's rules alone decide what it shows.
//
// A script is stored packed, a few bytes a step with its text inline, and
// read in place: a Step is only the view of one step while it is read.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelva {

enum class StepKind : std::uint8_t { ClearScreen, SetColour, MoveCursor, PrintRun, PrintLine };

struct Step {
    StepKind kind;
    // SetColour: foreground, background (absent keeps the console's value).
    // MoveCursor: row, column.
    std::optional<std::int16_t> first;
    std::optional<std::int16_t> second;
    std::string_view text;  // PrintRun, PrintLine: code page 437 bytes

    static constexpr Step clear() { return {StepKind::ClearScreen, {}, {}, {}}; }
    static constexpr Step colour(std::int16_t fg, std::int16_t bg) {
        return {StepKind::SetColour, fg, bg, {}};
    }
    static constexpr Step colour(std::int16_t fg) { return {StepKind::SetColour, fg, {}, {}}; }
    static constexpr Step move(std::int16_t row, std::int16_t column) {
        return {StepKind::MoveCursor, row, column, {}};
    }
    static constexpr Step run(std::string_view text) { return {StepKind::PrintRun, {}, {}, text}; }
    static constexpr Step line(std::string_view text) { return {StepKind::PrintLine, {}, {}, text}; }

    constexpr bool operator==(const Step&) const = default;
};

// The packed form. A step starts with one byte: its kind in the top three
// bits, a small number in the low five.
//   ClearScreen  no more bytes
//   SetColour,   the low bits say which operands follow (1 the first, 2 the
//   MoveCursor   second); each is one byte 0-254, or 255 and two bytes
//                (little-endian) for any other value
//   PrintRun,    the low bits are the text's length (0-29), then the text;
//   PrintLine    or 30, then the text up to a '\n' that ends it (a page's
//                line reads on as text, which deflates better); or 31, two
//                bytes of length (little-endian), then the text
namespace packing {

inline constexpr unsigned kEndedText = 30;
inline constexpr unsigned kLongLength = 31;
inline constexpr char kTextEnd = '\n';

// A text of one byte (a picture's cell) is shortest with its length; a
// longer one without a '\n' in it, ended by one.
constexpr unsigned textForm(std::string_view text) {
    if (text.size() >= 2 && text.find(kTextEnd) == std::string_view::npos) return kEndedText;
    return text.size() < kEndedText ? static_cast<unsigned>(text.size()) : kLongLength;
}
inline constexpr unsigned kWideOperand = 255;

constexpr std::size_t operandSize(std::optional<std::int16_t> value) {
    if (!value) return 0;
    return *value >= 0 && *value < static_cast<int>(kWideOperand) ? 1 : 3;
}

constexpr std::size_t stepSize(const Step& step) {
    switch (step.kind) {
        case StepKind::SetColour:
        case StepKind::MoveCursor:
            return 1 + operandSize(step.first) + operandSize(step.second);
        case StepKind::PrintRun:
        case StepKind::PrintLine:
            switch (textForm(step.text)) {
                case kEndedText:
                    return 1 + step.text.size() + 1;
                case kLongLength:
                    return 1 + 2 + step.text.size();
                default:
                    return 1 + step.text.size();
            }
        case StepKind::ClearScreen:
            break;
    }
    return 1;
}

// Writes the step at `out`, returns the byte after it.
constexpr char* packStep(const Step& step, char* out) {
    const auto put = [&out](unsigned byte) { *out++ = static_cast<char>(static_cast<std::uint8_t>(byte)); };
    const unsigned kind = static_cast<unsigned>(step.kind) << 5;
    const auto operand = [&put](std::optional<std::int16_t> value) {
        if (!value) return;
        if (operandSize(value) == 1) return put(static_cast<unsigned>(*value));
        const auto bits = static_cast<std::uint16_t>(*value);
        put(kWideOperand);
        put(bits & 0xFFu);
        put(bits >> 8);
    };
    switch (step.kind) {
        case StepKind::SetColour:
        case StepKind::MoveCursor:
            put(kind | (step.first ? 1u : 0u) | (step.second ? 2u : 0u));
            operand(step.first);
            operand(step.second);
            break;
        case StepKind::PrintRun:
        case StepKind::PrintLine: {
            const unsigned form = textForm(step.text);
            put(kind | form);
            if (form == kLongLength) {
                put(static_cast<unsigned>(step.text.size()) & 0xFFu);
                put((static_cast<unsigned>(step.text.size()) >> 8) & 0xFFu);
            }
            for (const char c : step.text) *out++ = c;
            if (form == kEndedText) *out++ = kTextEnd;
            break;
        }
        case StepKind::ClearScreen:
            put(kind);
            break;
    }
    return out;
}

constexpr std::size_t packedSize(std::span<const Step> steps) {
    std::size_t size = 0;
    for (const Step& step : steps) size += stepSize(step);
    return size;
}

}  // namespace packing

// Steps packed at compile time (tests, small fixed scripts):
// `constexpr auto kBytes = packed<kSteps>();`.
template <std::size_t N>
struct PackedSteps {
    std::array<char, N> bytes{};
    constexpr operator std::string_view() const { return {bytes.data(), N}; }
};

template <const auto& kSteps>
consteval auto packed() {
    PackedSteps<packing::packedSize(kSteps)> out;
    char* at = out.bytes.data();
    for (const Step& step : kSteps) at = packing::packStep(step, at);
    return out;
}

// The same at run time (the content compiler).
inline std::string packSteps(std::span<const Step> steps) {
    std::string out(packing::packedSize(steps), '\0');
    char* at = out.data();
    for (const Step& step : steps) at = packing::packStep(step, at);
    return out;
}

namespace packing {

// Reads packed bytes in place from `at`, never past `end`: a step cut short
// by the end of the bytes ends there (its text, what is left of it).
class Reader {
public:
    constexpr Reader(const char* at, const char* end) : at_(at), end_(end) {}

    constexpr bool done() const { return at_ >= end_; }
    constexpr const char* at() const { return at_; }
    constexpr unsigned byte() { return at_ < end_ ? static_cast<std::uint8_t>(*at_++) : 0u; }
    constexpr std::optional<std::int16_t> operand(bool present) {
        if (!present) return std::nullopt;
        const unsigned value = byte();
        if (value != kWideOperand) return static_cast<std::int16_t>(value);
        const unsigned low = byte();
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (byte() << 8)));
    }
    // The text of a print step whose lead byte's low bits are `form`.
    constexpr std::string_view text(unsigned form) {
        const std::size_t left = static_cast<std::size_t>(end_ - at_);
        std::size_t length = form;
        if (form == kEndedText) {
            length = std::string_view(at_, left).find(kTextEnd);
            if (length == std::string_view::npos) length = left;
        } else if (form == kLongLength) {
            const unsigned first = byte();
            length = first | (byte() << 8);
        }
        length = std::min(length, static_cast<std::size_t>(end_ - at_));
        const std::string_view out(at_, length);
        at_ += length;
        if (form == kEndedText && at_ < end_) ++at_;  // its '\n'
        return out;
    }

private:
    const char* at_;
    const char* end_;
};

}  // namespace packing

// Reads the steps of packed bytes one by one, in place.
class StepIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Step;
    using difference_type = std::ptrdiff_t;
    using pointer = const Step*;
    using reference = const Step&;

    constexpr StepIterator() = default;
    constexpr StepIterator(const char* at, const char* end) : at_(at), end_(end) { read(); }

    constexpr const Step& operator*() const { return step_; }
    constexpr const Step* operator->() const { return &step_; }
    constexpr StepIterator& operator++() {
        at_ = next_;
        read();
        return *this;
    }
    constexpr StepIterator operator++(int) {
        StepIterator before = *this;
        ++*this;
        return before;
    }
    constexpr bool operator==(const StepIterator& other) const { return at_ == other.at_; }

private:
    constexpr void read() {
        next_ = at_;
        if (at_ >= end_) return;
        packing::Reader reader(at_, end_);
        const unsigned lead = reader.byte();
        const unsigned low = lead & 0x1Fu;
        step_ = {static_cast<StepKind>(lead >> 5), {}, {}, {}};
        switch (step_.kind) {
            case StepKind::SetColour:
            case StepKind::MoveCursor:
                step_.first = reader.operand((low & 1u) != 0);
                step_.second = reader.operand((low & 2u) != 0);
                break;
            case StepKind::PrintRun:
            case StepKind::PrintLine:
                step_.text = reader.text(low);
                break;
            case StepKind::ClearScreen:
                break;
        }
        next_ = reader.at();
    }

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    const char* next_ = nullptr;
    Step step_{};
};

struct ScreenScript {
    std::string_view bytes;  // the steps, packed as above
    // Identifies the script in a failure's location (the segment number).
    std::uint16_t id = 0;

    constexpr StepIterator begin() const { return {bytes.data(), bytes.data() + bytes.size()}; }
    constexpr StepIterator end() const { return {bytes.data() + bytes.size(), bytes.data() + bytes.size()}; }
};

}  // namespace zelva
