#include "export/messages.h"

#include <cstdarg>
#include <cstdio>

// Every message: the program's name, then the text, on standard error.
void message(const char* format, ...)
{
    std::fputs("dbscribe-export: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

