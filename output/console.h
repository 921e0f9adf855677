// Console messages and the end of a run.
#pragma once

// Ends the program with the given status; a fuzzing harness may replace it
// with a function that returns control to itself instead.
extern void (*end_program)(int status);

// Prints the message on standard output and ends the program with status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
