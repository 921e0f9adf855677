/*
 * Prints a last message and ends the run with status 1.
 */
#include "output/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void (*end_program)(int status) = std::exit;

void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    end_program(1);
    // Keeps fail from returning when a replaced end_program does.
    std::abort();
}
