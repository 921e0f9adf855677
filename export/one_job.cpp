#include "export/jobs.h"

// Without threads (Windows' MinGW, WebAssembly), the tables go one at a time.
std::vector<TableEnd> run_at_once(size_t count, unsigned, const std::function<TableEnd(size_t, const Messages&)>& work)
{
    std::vector<TableEnd> ends;
    for (size_t i = 0; i < count; ++i)
        ends.push_back(work(i, Messages{}));
    return ends;
}

bool converts_at_once()
{
    return false;
}
