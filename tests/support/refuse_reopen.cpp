// Preloaded into the program under test: every open() of a terminal fails
// with EACCES, as opening another user's terminal does after su. The
// program must then make do with the descriptions it was given, which it
// shares with the shell. REFUSE_REOPEN_BUT names one path that still opens
// (/dev/tty: the controlling terminal is the user's own, standard output
// another user's). Built without sanitizers: it is loaded before their
// runtime.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool allowed(const char* path) {
    const char* but = std::getenv("REFUSE_REOPEN_BUT");
    return path != nullptr && but != nullptr && std::strcmp(path, but) == 0;
}

// Opened, then refused if it is a terminal. O_NOCTTY: the look itself must
// not make it the controlling terminal.
int refuseTerminals(const char* path, int fd) {
    if (fd >= 0 && !allowed(path) && ::isatty(fd)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(path, real(path, flags | O_NOCTTY, mode));
}

int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(path, real(path, flags | O_NOCTTY, mode));
}

int openat(int directory, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(path, real(directory, path, flags | O_NOCTTY, mode));
}

int openat64(int directory, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(path, real(directory, path, flags | O_NOCTTY, mode));
}

}  // extern "C"
