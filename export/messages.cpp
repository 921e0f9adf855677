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

void tell_failed_tables(size_t failed, size_t lossy, size_t tables)
{
    auto n = [](size_t count) { return static_cast<unsigned long>(count); };
    if (tables <= 1)
        return;
    if (failed != 0 && lossy != 0)
        message("%lu of %lu tables failed, %lu salvaged with losses", n(failed), n(tables), n(lossy));
    else if (failed != 0)
        message("%lu of %lu tables failed", n(failed), n(tables));
    else if (lossy != 0)
        message("%lu of %lu tables salvaged with losses", n(lossy), n(tables));
}
