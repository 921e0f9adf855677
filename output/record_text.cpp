#include "output/record_text.h"

#include <cstdint>
#include <cstring>

#include "driver/files.h"
#include "output/console.h"
#include "output/numbers.h"
#include "output/stream.h"

namespace {

// Holds any one field's text, the longest a number with 32,767 decimals.
char record_text[2 * number_text_capacity];
size_t record_length = 0;

constexpr size_t run_size = 16384;

// Where the records gathered end, as lengths of record_text; a run is
// handed over before there are more.
constexpr size_t most_record_ends = 2048;
uint32_t record_ends[most_record_ends];
size_t record_end_count = 0;

const char* text_name = "";
uint64_t bytes_written = 0;   // flushed to the file
uint64_t records_written = 0; // of those, the ones of complete records

// The last complete record that reached the file lies in the run that
// failed, or before it.
uint64_t last_complete_record(FILE* out)
{
    uint64_t in_file = file_size(out);
    uint64_t end = records_written;
    for (size_t i = 0; i < record_end_count && bytes_written + record_ends[i] <= in_file; ++i)
        end = bytes_written + record_ends[i];
    return end;
}

}  // namespace

void begin_record_text(FILE* out, const char* name)
{
    (void)out;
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

void append_style_text(FILE* out, const char* text, size_t n)
{
    char* p = text_space(out, 32);
    std::memcpy(p, text, 32);
    text_written(p + n);
}

void end_record_text(FILE* out)
{
    record_ends[record_end_count++] = static_cast<uint32_t>(record_length);
    if (record_length >= run_size || record_end_count == most_record_ends)
        put_record_text(out);
}

void put_record_text(FILE* out)
{
    write_bytes(out, record_text, record_length);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        cut_file(out, last_complete_record(out));
        fail("\nWrite error on %s\n", text_name);
    }
    if (record_end_count != 0)
        records_written = bytes_written + record_ends[record_end_count - 1];
    bytes_written += record_length;
    record_length = 0;
    record_end_count = 0;
}
