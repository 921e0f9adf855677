/*
 * Spreads the work over threads while the calling thread shows the kept messages in index order.
 * The workers draw indexes from one shared counter, so a long table holds up one worker while the
 * others go on. The caller waits for each index in turn, and a table that ends early has its
 * messages kept until then.
 */
#include "export/jobs.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The tables' turns: the next one to take, and each one's end and messages once done.
struct Turns {
    std::mutex lock;
    std::condition_variable done_one;
    size_t next = 0;
    std::vector<bool> done;
    std::vector<TableEnd> ends;
    std::vector<std::string> messages;
};

void take_turns(Turns& turns, size_t count, const std::function<TableEnd(size_t, const Messages&)>& work)
{
    for (;;) {
        size_t i;
        {
            std::lock_guard<std::mutex> held(turns.lock);
            if (turns.next == count)
                return;
            i = turns.next++;
        }
        std::string kept;
        // Runs without the lock, or the tables would go one after another.
        TableEnd end = work(i, Messages{&kept});
        std::lock_guard<std::mutex> held(turns.lock);
        turns.ends[i] = end;
        turns.messages[i] = std::move(kept);
        // The flags are packed as bits, so two workers' flags can share a byte and must be written
        // under the lock.
        turns.done[i] = true;
        turns.done_one.notify_all();
    }
}

}  // namespace

std::vector<TableEnd> run_at_once(size_t count, unsigned jobs,
                                  const std::function<TableEnd(size_t, const Messages&)>& work)
{
    Turns turns;
    turns.done.assign(count, false);
    turns.ends.assign(count, TableEnd::failed);
    turns.messages.assign(count, std::string());
    std::vector<std::thread> workers;
    // With 3 tables and 8 jobs, 3 threads start.
    for (unsigned w = 0; w < jobs && w < count; ++w)
        workers.emplace_back(take_turns, std::ref(turns), count, std::cref(work));
    for (size_t i = 0; i < count; ++i) {
        std::string shown;
        {
            std::unique_lock<std::mutex> held(turns.lock);
            turns.done_one.wait(held, [&] { return turns.done[i]; });
            shown.swap(turns.messages[i]);
        }
        std::fputs(shown.c_str(), stderr);
    }
    for (std::thread& worker : workers)
        worker.join();
    return turns.ends;
}

bool converts_at_once()
{
    return true;
}
