#include "output/record_text.h"

#include <cstdint>
#include <cstring>

#include "output/numbers.h"
#include "system/files.h"
#include "system/process.h"

namespace {

// Holds any one field's text, the longest a number with 32,767 decimals.
char record_text[2 * number_text_capacity];
size_t record_length = 0;

constexpr size_t run_size = 16384;
constexpr size_t page_size = 4096;

// Where the records gathered end, as lengths of record_text; a run is
// written before there are more. Records take at least 2 bytes, so that
// many fill a page.
constexpr size_t most_record_ends = 2048;
static_assert(most_record_ends * 2 >= page_size);
uint32_t record_ends[most_record_ends];
size_t record_end_count = 0;

FILE* text_file = nullptr;
const char* text_name = "";
uint64_t bytes_written = 0;   // flushed to the file
uint64_t records_written = 0; // of those, the ones of complete records

// The last complete record that reached the file lies in the run that
// failed after written of its bytes, or before it.
uint64_t last_complete_record(size_t written)
{
    uint64_t end = records_written;
    for (size_t i = 0; i < record_end_count && record_ends[i] <= written; ++i)
        end = bytes_written + record_ends[i];
    return end;
}

}  // namespace

void begin_record_text(FILE* out, const char* name)
{
    text_file = out;
    text_name = name;
    record_length = 0;
    record_end_count = 0;
    bytes_written = 0;
    records_written = 0;
}

char* text_space(FILE* out, size_t needed)
{
    if (record_length + needed > sizeof record_text)
        put_record_text(out);
    return record_text + record_length;
}

void text_written(char* end)
{
    record_length = static_cast<size_t>(end - record_text);
}

// Writes the first n bytes of the text gathered; the rest moves to the front.
void write_run(FILE* out, size_t n)
{
    size_t written = write_through(out, record_text, n);
    if (written != n) {
        cut_file(out, last_complete_record(written));
        fail("\nWrite error on %s\n", text_name);
    }
    // The ends are in order, so those the run holds come first; a run
    // written as its text reaches 16 KiB leaves few behind.
    size_t done = record_end_count;
    while (done > 0 && record_ends[done - 1] > n)
        --done;
    if (done > 0)
        records_written = bytes_written + record_ends[done - 1];
    size_t kept = record_end_count - done;
    for (size_t i = 0; i < kept; ++i)
        record_ends[i] = static_cast<uint32_t>(record_ends[done + i] - n);
    record_end_count = kept;
    bytes_written += n;
    record_length -= n;
    std::memmove(record_text, record_text + n, record_length);
}

// Runs are whole pages: the file takes them faster than runs that end part
// way into one.
void end_record_text(FILE* out)
{
    record_ends[record_end_count++] = static_cast<uint32_t>(record_length);
    if (record_length >= run_size)
        write_run(out, record_length / run_size * run_size);
    else if (record_end_count == most_record_ends)
        write_run(out, record_length / page_size * page_size);
}

void put_record_text(FILE* out)
{
    write_run(out, record_length);
}

void abandon_record_text()
{
    record_length = record_end_count != 0 ? record_ends[record_end_count - 1] : 0;
    put_record_text(text_file);
    if (bytes_written > records_written)
        cut_file(text_file, records_written);
}
