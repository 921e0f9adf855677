#include "output/record_text.h"

#include <cstring>

#include "output/numbers.h"
#include "output/stream.h"

namespace {

// Holds any one field's text, the longest a number with 32,767 decimals.
char record_text[2 * number_text_capacity];
size_t record_length = 0;

}  // namespace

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
    if (record_length >= 4096)
        put_record_text(out);
}

void put_record_text(FILE* out)
{
    write_bytes(out, record_text, record_length);
    record_length = 0;
}
