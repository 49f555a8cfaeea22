#pragma once
// One private tmux server with an 80-column pane (25 rows unless told)
// running a command: type into it as a reader would and read the pane back.

#include <string>

namespace zelva {

// `text` as one word for sh.
std::string shellQuoted(const std::string& text);

// The server (its own socket, no configuration file) is gone with the object.
class Tmux {
public:
    // Starts `command` (a shell command line) in the pane "reader".
    explicit Tmux(const std::string& command, int rows = 25);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs a tmux command (words as sh reads them); its output and errors.
    std::string run(const std::string& command) const;

    void keys(const std::string& keys) const { run("send-keys -t reader " + keys); }

private:
    std::string socket_;
    std::string socketPath_;
};

}  // namespace zelva
