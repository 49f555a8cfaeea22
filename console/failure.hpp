#pragma once
// Run-time failures. A failure abandons whatever was running; the reader's
// error trap decides where the run goes next.

#include <cstdint>
#include <exception>

namespace zelva {

inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kReturnWithoutCall = 3;

// Where a failure arose: which script and which of its steps (0 when not in
// a script). Shown by the fatal report as two hexadecimal numbers.
struct FailureLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

class RunFailure : public std::exception {
public:
    // `message` is a static text, or nullptr for a failure without one.
    RunFailure(int code, const char* message) : code_(code), message_(message) {}
    int code() const { return code_; }
    const char* message() const { return message_; }
    FailureLocation location() const { return location_; }
    bool located() const { return located_; }
    void locate(FailureLocation where) {
        location_ = where;
        located_ = true;
    }
    const char* what() const noexcept override { return message_ ? message_ : "Unprintable error"; }

private:
    int code_;
    const char* message_;
    FailureLocation location_{};
    bool located_ = false;
};

// Running out of stack is never trapped: it ends the run with the fatal report.
class StackOverflow : public std::exception {
public:
    const char* what() const noexcept override { return "Out of stack space"; }
};

}  // namespace zelva
