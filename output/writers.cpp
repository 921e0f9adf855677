#include "output/writers.h"

#include <array>
#include <cstring>

#include "driver/process.h"
#include "output/date.h"
#include "output/later_fields.h"
#include "output/numbers.h"
#include "output/record_text.h"
#include "output/style.h"
#include "table/copy.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/values.h"

namespace {

// Room the text of a field may take: its prefix and suffix, each copied as
// a run, the slack behind the value's own text, and that text, for a number
// every digit printf can give.
size_t text_limit(int16_t type, uint8_t size, uint16_t position)
{
    constexpr size_t delimiters = 2 * style_text_size + 2 * copy_slack;
    switch (type) {
    case ALPHA: return delimiters + size;
    case BYTES: return delimiters + 2 * size_t{size};
    case BCD: return delimiters + bcd_text_capacity;
    case DOLLAR: return delimiters + number_text_room(2);
    case NUMERIC: {
        int16_t places = decimal_places[position];
        return delimiters + number_text_room(places > 0 ? places : 0);
    }
    default: return delimiters + timestamp_text_capacity;  // the longest of the other types
    }
}

// Tables of Paradox 4 and later: their own types, and integers in their own form.
bool later_table = false;

// text_limit of each field position, worked out once per table.
size_t field_text_limits[256];

// Numeric fields whose first two stored bytes are zero hold no value.
bool is_blank()
{
    return field_buffer[0] == 0 && field_buffer[1] == 0;
}

// What came before the field reaches the text file; the field itself does not.
[[noreturn]] void undefined_type(int16_t type, FILE* out)
{
    put_record_text(out);
    fail("UNDEFINED FIELD TYPE %d\n", type);
}

void decode_stored_integer(int16_t last)
{
    if (later_table)
        decode_integer(last);
    else
        decode_value(last);
}

int16_t short_value()
{
    if (is_blank())
        return 0;
    decode_stored_integer(1);
    return native_short();
}

// Every pattern but all zero bytes is a LONG value, -2,147,483,000 (stored
// 00 00 02 88) included, so only that one is blank.
int32_t long_value()
{
    uint32_t stored;
    std::memcpy(&stored, field_buffer, sizeof stored);
    if (stored == 0)
        return 0;
    decode_integer(3);
    return native_long();
}

inline double double_value()
{
    if (is_blank())
        return 0.0;
    decode_value(7);
    return native_double();
}

// The date's text in date_text, empty for a blank date; returns its length.
size_t date_value()
{
    if (is_blank()) {
        date_text[0] = '\0';
        return 0;
    }
    decode_stored_integer(3);
    format_date(native_long(), date_text, date_style);
    return date_style == 2 ? 8 : 10;
}

// A text that fills its field has no terminating zero. Eight bytes are
// looked at a time; field_buffer has room behind its last byte for that.
size_t alpha_length(uint8_t size)
{
    for (size_t at = 0; at < size; at += 8) {
        uint64_t word;
        std::memcpy(&word, field_buffer + at, sizeof word);
        uint64_t zeros = (word - 0x0101010101010101) & ~word & 0x8080808080808080;
        if (zeros != 0) {
            size_t n = at + static_cast<size_t>(__builtin_ctzll(zeros)) / 8;
            return n < size ? n : size;
        }
    }
    return size;
}

// Every field's space has copy_slack bytes to spare, so its bytes go as runs.
char* put_bytes(char* p, const void* bytes, size_t n)
{
    return copy_run(p, bytes, n);
}

// Lengths of the style's prefix and suffix, taken once per conversion.
size_t prefix_length = 0;
size_t suffix_length = 0;

const auto blanks = [] {
    std::array<char, copy_slack> run{};
    run.fill(' ');
    return run;
}();

// A date text of 8 or 10 bytes, copied in the pieces it was stored in.
char* put_date_text(char* p, size_t n)
{
    std::memcpy(p, date_text, 8);
    if (n > 8)
        std::memcpy(p + 8, date_text + 8, 2);
    return p + n;
}

char* put_blanks(char* p, size_t n)
{
    if (n <= copy_slack)
        return copy_run(p, blanks.data(), n);
    std::memset(p, ' ', n);
    return p + n;
}

// Values of memo and binary fields cut to their column in the fixed-width style.
unsigned long values_cut = 0;

bool is_binary(int16_t type)
{
    return type == BLOB || type == OLE || type == GRAPHIC;
}

// Room for what a writer adds after a memo value: padding to a column of up
// to 2 x 245 characters, and the suffix.
constexpr size_t after_memo_room = 2 * 255 + 2 * style_text_size + 2 * copy_slack;

// Copies a memo or binary value from wherever it is, in pieces through a
// fixed buffer, as it is or in hexadecimal, and at most limit characters of
// it; returns where the field's text goes on, with after_memo_room to spare,
// and the characters written in shown.
char* put_memo_value(char* p, int16_t type, uint8_t size, size_t limit, FILE* out, size_t& shown)
{
    static uint8_t piece[4096];
    MemoValue value = find_memo_value(field_buffer, type, size);
    size_t per_byte = is_binary(type) ? 2 : 1;
    size_t bytes_left = value.length;
    if (bytes_left * per_byte > limit) {
        bytes_left = limit / per_byte;
        ++values_cut;
    }
    shown = bytes_left * per_byte;
    text_written(p);
    while (bytes_left != 0) {
        size_t n = bytes_left < sizeof piece ? bytes_left : sizeof piece;
        read_memo_bytes(value, piece, n);
        char* q = text_space(out, n * per_byte);
        if (per_byte == 2) {
            q = put_hex(q, piece, n);
        } else {
            std::memcpy(q, piece, n);
            q += n;
        }
        text_written(q);
        bytes_left -= n;
    }
    return text_space(out, after_memo_room);
}

// A LOGICAL or BCD value is blank when its first byte is zero.
bool is_blank_byte()
{
    return field_buffer[0] == 0;
}

// Left-aligns the text from start to end in width characters.
char* fill_to(char* start, char* end, size_t width)
{
    size_t n = static_cast<size_t>(end - start);
    return n < width ? put_blanks(end, width - n) : end;
}

char* put_right_aligned(char* p, const char* text, size_t n, size_t width)
{
    if (n < width)
        p = put_blanks(p, width - n);
    std::memcpy(p, text, n);
    return p + n;
}

// The value of a later table's own type as the delimited styles write it.
char* put_bare_later_value(char* p, int16_t type, uint8_t size, FILE* out)
{
    switch (type) {
    case LONG:
    case AUTOINC:
        return put_int(p, long_value());
    case LOGICAL:
        return is_blank_byte() ? p : put_logical(p, field_buffer[0]);
    case TIME:
        if (is_blank())
            return p;
        decode_integer(3);
        return put_time(p, static_cast<uint32_t>(native_long()));
    case TIMESTAMP:
        return is_blank() ? p : put_timestamp(p, double_value(), date_style);
    case BCD:
        return put_bcd(p, field_buffer, size);
    case BYTES:
        return put_hex(p, field_buffer, size);
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: {
        size_t shown = 0;
        return put_memo_value(p, type, size, SIZE_MAX, out, shown);
    }
    default:
        undefined_type(type, out);
    }
}

// The same in its fixed-width column: numbers right-aligned, the others left-aligned.
char* put_fixed_later_value(char* p, int16_t type, uint8_t size, FILE* out)
{
    switch (type) {
    case LONG:
    case AUTOINC: {
        // "% 11d": a 32-bit number has room for the blank before it.
        char text[copy_slack + 16];
        size_t n = static_cast<size_t>(put_int(text, long_value()) - text);
        return put_right_aligned(p, text, n, column_width(type, size, true));
    }
    case BCD: {
        char text[bcd_text_capacity];
        size_t n = static_cast<size_t>(put_bcd(text, field_buffer, size) - text);
        return put_right_aligned(p, text, n, column_width(type, size, true));
    }
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: {
        size_t width = column_width(type, size, true);
        size_t shown = 0;
        char* end = put_memo_value(p, type, size, width, out, shown);
        return shown < width ? put_blanks(end, width - shown) : end;
    }
    default:
        return fill_to(p, put_bare_later_value(p, type, size, out), column_width(type, size, true));
    }
}

// Texts, dates and every type written as text are quoted in the mixed style.
bool quoted_when_mixed(int16_t type)
{
    switch (type) {
    case ALPHA:
    case DATE: return true;
    case LOGICAL:
    case TIME:
    case TIMESTAMP:
    case BYTES:
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: return later_table;
    default: return false;
    }
}

// The value's text as the delimited styles write it, without prefix and suffix.
char* put_bare_value(char* p, int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    switch (type) {
    case ALPHA:
        return put_bytes(p, field_buffer, alpha_length(size));
    case DATE:
        return put_date_text(p, date_value());
    case SHORT:
        return put_int(p, short_value());
    case DOLLAR:
        return put_fixed(p, double_value(), 2);
    case NUMERIC: {
        int16_t places = decimal_places[position];
        double value = double_value();
        return places >= 0 ? put_fixed(p, value, places) : put_significant(p, value);
    }
    default:
        if (!later_table)
            undefined_type(type, out);
        return put_bare_later_value(p, type, size, out);
    }
}

}  // namespace

void prepare_field_writers(const TableHeader& header)
{
    later_table = header.later;
    values_cut = 0;
    for (int p = 0; p < header.field_count; ++p) {
        FieldDesc desc = field_desc(header, p);
        field_text_limits[p] = text_limit(desc.type, desc.size, static_cast<uint16_t>(p));
    }
    prefix_length = std::strlen(output_style.prefix);
    suffix_length = std::strlen(output_style.suffix);
}

uint16_t column_width(int16_t type, uint8_t size, bool later)
{
    switch (type) {
    case DOLLAR:
    case NUMERIC: return 17;
    case DATE: return date_style == 2 ? 8 : 10;
    case SHORT: return 6;
    default: break;
    }
    if (!later)
        return size;
    switch (type) {
    case LONG:
    case AUTOINC: return 11;
    case LOGICAL: return 5;
    case TIME: return 12;
    case TIMESTAMP: return (date_style == 2 ? 8 : 10) + 1 + 12;
    case BCD: return bcd_text_capacity;
    case BYTES: return 2 * size;
    case MEMO:
    case FMTMEMO: return static_cast<uint16_t>(size - 10);
    case BLOB:
    case OLE:
    case GRAPHIC: return static_cast<uint16_t>(2 * (size - 10));
    default: return size;
    }
}

unsigned long values_cut_to_column()
{
    return values_cut;
}

// Each type's fixed-width text is a function of its own, so that the
// writer only chooses one and each keeps to the registers it needs. Those
// with a writer's arguments are field writers themselves, which a table's
// plan calls straight away.
namespace {

[[gnu::noinline]] void write_fixed_alpha(int16_t, uint8_t size, uint16_t position, FILE* out)
{
    // The text up to its first zero byte, filled out with blanks; a zero
    // first byte shows as a blank.
    char* p = text_space(out, field_text_limits[position]);
    if (field_buffer[0] == 0)
        field_buffer[0] = ' ';
    size_t n = alpha_length(size);
    text_written(put_blanks(put_bytes(p, field_buffer, n), size - n));
}

[[gnu::noinline]] void write_fixed_date(int16_t, uint8_t size, uint16_t position, FILE* out)
{
    char* p = text_space(out, field_text_limits[position]);
    if (is_blank())
        text_written(put_blanks(p, column_width(DATE, size, later_table)));
    else
        text_written(put_date_text(p, date_value()));
}

[[gnu::noinline]] void write_fixed_short(int16_t, uint8_t, uint16_t position, FILE* out)
{
    text_written(put_padded_int(text_space(out, field_text_limits[position]), short_value()));
}

[[gnu::noinline]] void write_fixed_decimals(int16_t places, uint16_t position, FILE* out)
{
    text_written(put_padded_fixed(text_space(out, field_text_limits[position]), double_value(), places));
}

[[gnu::noinline]] void write_fixed_significant(int16_t, uint8_t, uint16_t position, FILE* out)
{
    text_written(put_padded_significant(text_space(out, field_text_limits[position]), double_value()));
}

void write_fixed_dollar(int16_t, uint8_t, uint16_t position, FILE* out)
{
    write_fixed_decimals(2, position, out);
}

void write_fixed_numeric_decimals(int16_t, uint8_t, uint16_t position, FILE* out)
{
    write_fixed_decimals(decimal_places[position], position, out);
}

[[gnu::noinline]] void write_fixed_later(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    char* p = text_space(out, field_text_limits[position]);
    if (!later_table)
        undefined_type(type, out);
    text_written(put_fixed_later_value(p, type, size, out));
}

// The fixed-width writer of a field of type at position.
FieldWriter fixed_writer_for(int16_t type, uint16_t position)
{
    switch (type) {
    case ALPHA: return write_fixed_alpha;
    case DATE: return write_fixed_date;
    case SHORT: return write_fixed_short;
    case DOLLAR: return write_fixed_dollar;
    case NUMERIC: return decimal_places[position] >= 0 ? write_fixed_numeric_decimals : write_fixed_significant;
    default: return write_fixed_later;
    }
}

}  // namespace

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    fixed_writer_for(type, position)(type, size, position, out);
}

FieldWriter writer_for_field(FieldWriter writer, int16_t type, uint16_t position)
{
    return writer == write_fixed_field ? fixed_writer_for(type, position) : writer;
}

void write_delimited_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    char* p = put_bytes(text_space(out, field_text_limits[position]), output_style.prefix, prefix_length);
    p = put_bare_value(p, type, size, position, out);
    text_written(put_bytes(p, output_style.suffix, suffix_length));
}

void write_mixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    if (quoted_when_mixed(type))
        write_delimited_field(type, size, position, out);
    else
        text_written(put_bare_value(text_space(out, field_text_limits[position]), type, size, position, out));
}
