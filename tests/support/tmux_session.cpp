#include "tests/support/tmux_session.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "tests/support/programs.hpp"

namespace zelva {
namespace {

std::string uniqueSocket() {
    // The process id separates test processes, the counter servers within one process.
    static std::atomic<int> servers{0};
    return "zelva-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers++);
}

}  // namespace

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Tmux::Tmux(const std::string& command, int rows) : socket_(uniqueSocket()) {
    run("new-session -d -s reader -x 80 -y " + std::to_string(rows) + " " + shellQuoted(command));
    socketPath_ = run("display-message -p '#{socket_path}'");
    while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
}

Tmux::~Tmux() {
    run("kill-server");
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());  // the server leaves it behind
}

std::string Tmux::run(const std::string& command) const {
    std::string line = std::string(kTmuxProgram) + " -L " + socket_ + " -f /dev/null " + command + " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace zelva
