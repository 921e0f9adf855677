#include "export/messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "system/files.h"
#include "system/process.h"

namespace {

__attribute__((format(printf, 2, 0))) void put_message(const Messages& to, const char* format, va_list args)
{
    if (to.kept == nullptr) {
        std::fputs("dbscribe-export: ", stderr);
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
        return;
    }
    // Measuring uses up a va_list, so it works on a copy and leaves args for the formatting
    // itself.
    va_list counting;
    va_copy(counting, args);
    int n = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    // A text of 5 characters takes 6 bytes with its closing NUL; where measuring fails, n is
    // negative and the text is empty.
    std::vector<char> text(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    to.kept->append("dbscribe-export: ").append(text.data()).append("\n");
}

}  // namespace

// Every message: the program's name, then the text, on standard error.
void message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    put_message(Messages{}, format, args);
    va_end(args);
}

void tell(const Messages& to, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    put_message(to, format, args);
    va_end(args);
}

void tell_skipped_companions(size_t skipped, bool quiet)
{
    if (skipped != 0 && !quiet)
        message("%lu memo, index and other companion files of tables were skipped", static_cast<unsigned long>(skipped));
}

void tell_failed_tables(size_t failed, size_t lossy, size_t tables)
{
    auto n = [](size_t count) { return static_cast<unsigned long>(count); };
    // A single table's own message has told its end already.
    if (tables <= 1)
        return;
    if (failed != 0 && lossy != 0)
        message("%lu of %lu tables failed, %lu salvaged with losses", n(failed), n(tables), n(lossy));
    else if (failed != 0)
        message("%lu of %lu tables failed", n(failed), n(tables));
    else if (lossy != 0)
        message("%lu of %lu tables salvaged with losses", n(lossy), n(tables));
}

bool print_text(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return true;
    if (reader_is_gone(stdout))
        end_by_signal(broken_pipe);
    message("standard output: %s", system_reason());
    return false;
}
