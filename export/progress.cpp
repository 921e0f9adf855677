/*
 * Keeps one line on standard error up to date by returning to its start and writing over it. The
 * width in drawn links the two functions: show_progress raises it, and clear_progress blanks that
 * many columns and sets it back to 0.
 */
#include "export/progress.h"

#include <cstdio>

void show_progress(Progress& progress, uint32_t done)
{
    auto now = std::chrono::steady_clock::now();
    if (now - progress.last < std::chrono::milliseconds(100))
        return;
    progress.last = now;
    double seconds = std::chrono::duration<double>(now - progress.start).count();
    // Multiplied in 64 bits: 50,000,000 records times 100 would overflow 32. An empty table counts
    // as 100%.
    unsigned percent = progress.total ? static_cast<unsigned>(uint64_t{done} * 100 / progress.total) : 100;
    int n = std::fprintf(stderr, "\r%s: %lu of %lu records, %u%%, %.0f records/s", progress.table,
                         static_cast<unsigned long>(done), static_cast<unsigned long>(progress.total), percent,
                         seconds > 0 ? done / seconds : 0.0);
    // A shorter line leaves nothing of the one before.
    if (n > 0 && n - 1 < progress.drawn)
        std::fprintf(stderr, "%*s", progress.drawn - (n - 1), "");
    std::fflush(stderr);
    // The return character takes no column, hence n - 1. The widest line is kept: after 60
    // columns, a line of 55 is padded by 5 and drawn stays 60.
    progress.drawn = n > 0 && n - 1 > progress.drawn ? n - 1 : progress.drawn;
}

void clear_progress(Progress& progress)
{
    if (progress.drawn == 0)
        return;
    std::fprintf(stderr, "\r%*s\r", progress.drawn, "");
    std::fflush(stderr);
    progress.drawn = 0;
}
