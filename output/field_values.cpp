#include "output/field_values.h"

#include "output/record_text.h"
#include "system/process.h"
#include "table/memo.h"
#include "table/records.h"

bool later_table = false;
size_t prefix_length = 0;
size_t suffix_length = 0;

const std::array<char, copy_slack> blank_run = [] {
    std::array<char, copy_slack> run{};
    run.fill(' ');
    return run;
}();

namespace {

// What came before the field, up to p, reaches the text file; the field itself does not.
[[noreturn]] void undefined_type(char* p, int16_t type, RecordText& out)
{
    text_written(out, p);
    put_record_text(out);
    fail("UNDEFINED FIELD TYPE %d\n", type);
}

// Room for what a writer adds after a memo value: padding to a column of up
// to 2 x 245 characters, and the suffix.
constexpr size_t after_memo_room = 2 * 255 + 2 * style_text_size + 2 * copy_slack;

}  // namespace

char* put_memo_value(MemoReader& memo, char* p, const uint8_t* stored, int16_t type, uint8_t size, size_t limit, RecordText& out,
                     size_t& shown)
{
    uint8_t piece[4096];
    MemoValue value;
    if (!find_memo_value(memo, stored, type, size, value))
        stop_at_damaged_memo(out);
    size_t per_byte = is_binary(type) ? 2 : 1;
    size_t bytes_left = value.length;
    if (bytes_left * per_byte > limit) {
        bytes_left = limit / per_byte;
        ++out.values_cut;
    }
    shown = bytes_left * per_byte;
    text_written(out, p);
    while (bytes_left != 0) {
        size_t n = bytes_left < sizeof piece ? bytes_left : sizeof piece;
        if (stop_signal != 0)
            stop_inside_record(out);
        if (!read_memo_bytes(memo, value, piece, n))
            stop_at_damaged_memo(out);
        char* q = text_space(out, n * per_byte);
        if (per_byte == 2) {
            q = put_hex_bytes(q, piece, n);
        } else {
            std::memcpy(q, piece, n);
            q += n;
        }
        text_written(out, q);
        bytes_left -= n;
    }
    return text_space(out, after_memo_room);
}

char* undefined_text(char* p, const PlannedField& field, const uint8_t*, RecordText& out)
{
    undefined_type(p, field.type, out);
}
