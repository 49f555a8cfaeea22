// Preloaded into the program under test: every open() of a terminal fails
// with EACCES, as opening another user's terminal does after su. The
// program must then make do with the descriptions it was given, which it
// shares with the shell. Built without sanitizers: it is loaded before
// their runtime.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Opened, then refused if it is a terminal. O_NOCTTY: the look itself must
// not make it the controlling terminal.
int refuseTerminals(int fd) {
    if (fd >= 0 && ::isatty(fd)) {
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
    return refuseTerminals(real(path, flags | O_NOCTTY, mode));
}

int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(real(path, flags | O_NOCTTY, mode));
}

int openat(int directory, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(real(directory, path, flags | O_NOCTTY, mode));
}

int openat64(int directory, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refuseTerminals(real(directory, path, flags | O_NOCTTY, mode));
}

}  // extern "C"
