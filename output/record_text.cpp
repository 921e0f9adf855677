#include "output/record_text.h"

#include <cstring>

#include "system/files.h"
#include "system/process.h"

namespace {

constexpr size_t run_size = 16384;
constexpr size_t page_size = 4096;
static_assert(RecordText::most_record_ends * 2 >= page_size);

// The last complete record that reached the file lies in the run that
// failed after written of its bytes, or before it.
uint64_t last_complete_record(const RecordText& t, size_t written)
{
    uint64_t end = t.records_written;
    for (size_t i = 0; i < t.record_end_count && t.record_ends[i] <= written; ++i)
        end = t.bytes_written + t.record_ends[i];
    return end;
}

// Writes the first n bytes of the text gathered; the rest moves to the front.
void write_run(RecordText& t, size_t n)
{
    size_t written = write_through(t.file, t.text.get(), n);
    if (written != n) {
        cut_file(t.file, last_complete_record(t, written));
        fail("\nWrite error on %s\n", t.name);
    }
    // The ends are in order, so those the run holds come first; a run
    // written as its text reaches 16 KiB leaves few behind.
    size_t done = t.record_end_count;
    while (done > 0 && t.record_ends[done - 1] > n)
        --done;
    if (done > 0)
        t.records_written = t.bytes_written + t.record_ends[done - 1];
    size_t kept = t.record_end_count - done;
    for (size_t i = 0; i < kept; ++i)
        t.record_ends[i] = static_cast<uint32_t>(t.record_ends[done + i] - n);
    t.record_end_count = kept;
    t.bytes_written += n;
    t.length -= n;
    std::memmove(t.text.get(), t.text.get() + n, t.length);
}

}  // namespace

void begin_record_text(RecordText& text, FILE* out, const char* name)
{
    text.file = out;
    text.name = name;
    text.length = 0;
    text.record_end_count = 0;
    text.bytes_written = 0;
    text.records_written = 0;
    text.values_cut = 0;
}

char* text_space(RecordText& text, size_t needed)
{
    if (text.length + needed > RecordText::capacity)
        put_record_text(text);
    return text.text.get() + text.length;
}

// Runs are whole pages: the file takes them faster than runs that end part
// way into one.
void end_record_text(RecordText& text)
{
    text.record_ends[text.record_end_count++] = static_cast<uint32_t>(text.length);
    if (text.length >= run_size)
        write_run(text, text.length / run_size * run_size);
    else if (text.record_end_count == RecordText::most_record_ends)
        write_run(text, text.length / page_size * page_size);
}

void put_record_text(RecordText& text)
{
    write_run(text, text.length);
}

void abandon_record_text(RecordText& text)
{
    text.length = text.record_end_count != 0 ? text.record_ends[text.record_end_count - 1] : 0;
    put_record_text(text);
    if (text.bytes_written > text.records_written)
        cut_file(text.file, text.records_written);
}
