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

void tell_skipped_companions(size_t skipped, bool quiet)
{
    if (skipped != 0 && !quiet)
        message("%lu memo, index and other companion files of tables were skipped", static_cast<unsigned long>(skipped));
}

void tell_failed_tables(size_t failed, size_t tables)
{
    if (failed != 0 && tables > 1)
        message("%lu of %lu tables failed", static_cast<unsigned long>(failed), static_cast<unsigned long>(tables));
}
