#include "tests/support/tmux_session.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/programs.hpp"
#include "tests/support/utf8.hpp"

namespace zelva {
namespace {

std::string uniqueSocket() {
    static std::atomic<int> servers{0};
    return "zelva-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers++);
}

}  // namespace

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Tmux::Tmux(const std::string& command) : socket_(uniqueSocket()) {
    run("new-session -d -s reader -x 80 -y 25 " + shellQuoted(command));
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

std::vector<std::u32string> Tmux::screen(bool colours) const {
    using namespace std::chrono_literals;
    std::string last;
    auto until = std::chrono::steady_clock::now() + 10s;
    for (int same = 0; same < 3 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        std::string now = run(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t reader");
        same = now == last ? same + 1 : 0;
        last = now;
    }
    std::vector<std::u32string> lines;
    std::istringstream in(last);
    for (std::string line; std::getline(in, line);) {
        std::optional<std::u32string> text = decodeUtf8(line);
        if (!text) throw std::runtime_error("tmux captured text that is not UTF-8");
        lines.push_back(*text);
    }
    lines.resize(25);
    return lines;
}

}  // namespace zelva
