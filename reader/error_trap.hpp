#pragma once
// The single trap that turns a run-time failure into the closing sequence.
// It fires once; a failure after that is not trapped.

namespace zelva {

class ErrorTrap {
public:
    enum class State { Disarmed, Armed, Handling };

    void arm() { state_ = State::Armed; }
    // Takes a failure: true when the trap catches it (and is then Handling),
    // false when it is not trapped and must end the run.
    bool fire() {
        if (state_ != State::Armed) return false;
        state_ = State::Handling;
        return true;
    }
    State state() const { return state_; }

private:
    State state_ = State::Disarmed;
};

}  // namespace zelva
