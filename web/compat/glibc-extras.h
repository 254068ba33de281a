/* What the game uses of glibc beyond the C library Emscripten has, put
   before every file of the web build (web/Web.cmake). */
#pragma once

#include <signal.h>

/* The signal's name without "SIG", as glibc's sigabbrev_np gives it. */
static inline const char* sigabbrev_np(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SEGV";
        case SIGABRT:
            return "ABRT";
        case SIGBUS:
            return "BUS";
        case SIGFPE:
            return "FPE";
        case SIGILL:
            return "ILL";
        case SIGTRAP:
            return "TRAP";
        default:
            return "?";
    }
}
