#include "system/process.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void (*end_program)(int status) = std::exit;
volatile std::sig_atomic_t stop_signal = 0;

namespace {

// Ends the program with status 1, once a message was printed.
[[noreturn]] void end_failed()
{
    end_program(1);
    std::abort();
}

}  // namespace

void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    end_failed();
}

void fail_on_errors(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    end_failed();
}

void end_by_signal(int signal)
{
#if !defined(SIGPIPE)
    if (signal == broken_pipe) {
        end_program(1);
        std::abort();
    }
#endif
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Only a signal that is blocked gets here; the status then says which one.
    end_program(128 + signal);
    std::abort();
}
