// The end of a run: an error message and its exit status, or a signal.
#pragma once

#include <csignal>

// Ends the program with the given status; a fuzzing harness may replace it
// with a function that returns control to itself instead.
extern void (*end_program)(int status);

// Prints the message on standard output and ends the program with status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same on standard error, for a run that must not write to standard output at all.
[[noreturn]] void fail_on_errors(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The number of the first signal that asked the run to stop, or 0; the
// conversion stops at the next record boundary, or between the pieces of a
// memo value, when it is set.
extern volatile std::sig_atomic_t stop_signal;

// Ends the program by the signal, with its default action, as if it had
// never been caught; the console is flushed first. Where the platform has
// no SIGPIPE, broken_pipe ends it with status 1.
[[noreturn]] void end_by_signal(int signal);

// What stop_signal is set to when the reader of an output went away: SIGPIPE
// where the platform has it.
#if defined(SIGPIPE)
constexpr int broken_pipe = SIGPIPE;
#else
constexpr int broken_pipe = 13;
#endif
