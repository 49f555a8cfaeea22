#pragma once
// Pending subroutine calls of the run (the page frame is played as one).

#include "console/failure.hpp"

namespace zelva {

class CallStack {
public:
    explicit CallStack(int limit) : limit_(limit) {}

    void call() {
        if (pending_ >= limit_) throw StackOverflow{};
        ++pending_;
    }
    void ret() {
        if (pending_ == 0) throw RunFailure(kReturnWithoutCall, nullptr);
        --pending_;
    }
    // A trapped failure abandons whatever calls were pending.
    void abandon() { pending_ = 0; }
    int pending() const { return pending_; }

private:
    int limit_;
    int pending_ = 0;
};

}  // namespace zelva
