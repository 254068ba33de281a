// What Emscripten's C library declares but does not define, for the parts
// of the game that ask for it: a page has no signals to handle on a stack
// of their own, so the crash report's alternate stack is refused.
#include <cerrno>
#include <csignal>

extern "C" int sigaltstack(const stack_t*, stack_t*) {
    errno = ENOSYS;
    return -1;
}
