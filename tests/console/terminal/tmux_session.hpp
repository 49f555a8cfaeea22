#pragma once
// One private tmux server with an 80x25 pane running a command: type into
// it as a reader would and read the pane back. Shared by the terminal tests
// and the end-to-end tests.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TMUX_PROGRAM
#error "TMUX_PROGRAM must name tmux"
#endif

namespace zelva {

inline std::u32string decode(const std::string& utf8) {
    std::u32string text;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? b : b & (0x3Fu >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        text += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return text;
}

// `text` as one word for sh.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The server (its own socket, no configuration file) is gone with the object.
class Tmux {
public:
    // Starts `command` (a shell command line) in the pane "reader".
    explicit Tmux(const std::string& command) : socket_(uniqueSocket()) {
        run("new-session -d -s reader -x 80 -y 25 " + shellQuoted(command));
        socketPath_ = run("display-message -p '#{socket_path}'");
        while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
    }
    ~Tmux() {
        run("kill-server");
        if (!socketPath_.empty()) ::unlink(socketPath_.c_str());  // the server leaves it behind
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs a tmux command (words as sh reads them); its output and errors.
    std::string run(const std::string& command) const {
        std::string line =
            std::string(TMUX_PROGRAM) + " -L " + socket_ + " -f /dev/null " + command + " 2>&1";
        std::string out;
        if (FILE* pipe = ::popen(line.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }

    void keys(const std::string& keys) const { run("send-keys -t reader " + keys); }

    // The pane's text, once it has stopped changing.
    std::vector<std::u32string> screen(bool colours = false) const {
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
        for (std::string line; std::getline(in, line);) lines.push_back(decode(line));
        lines.resize(25);
        return lines;
    }

private:
    static std::string uniqueSocket() {
        static std::atomic<int> servers{0};
        return "zelva-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers++);
    }

    std::string socket_;
    std::string socketPath_;
};

}  // namespace zelva
