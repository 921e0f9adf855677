#include "output/writers.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "output/date.h"
#include "output/later_fields.h"
#include "output/numbers.h"
#include "output/record_text.h"
#include "output/style.h"
#include "system/process.h"
#include "table/copy.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/records.h"
#include "table/values.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What came before the field, up to p, reaches the text file; the field itself does not.
[[noreturn]] void undefined_type(char* p, int16_t type, FILE* out)
{
    text_written(p);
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
    MemoValue value;
    if (!find_memo_value(field_buffer, type, size, value))
        stop_at_damaged_memo();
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
        if (stop_signal != 0)
            stop_inside_record();
        if (!read_memo_bytes(value, piece, n))
            stop_at_damaged_memo();
        char* q = text_space(out, n * per_byte);
        if (per_byte == 2) {
            q = put_hex_bytes(q, piece, n);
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

// text has copy_slack bytes readable, p room for them past the text.
char* put_right_aligned(char* p, const char* text, size_t n, size_t width)
{
    if (n < width)
        p = put_blanks(p, width - n);
    return copy_run(p, text, n);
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
    case BCD: return bcd_text_width(size);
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

// Each type's fixed-width text is a function of its own, so that the plan
// of a table's record only chooses one and each keeps to the registers it needs.
namespace {

#if defined(__SSE2__)
// A text of up to 16 x halves bytes in its column of size bytes, all
// 16 x halves of them written: its bytes up to the first zero byte after
// the first, then blanks; a zero first byte shows as a blank.
template <int halves>
char* put_short_alpha(char* p, uint8_t size)
{
    __m128i text[halves];
    __m128i zeros[halves];
    uint64_t zero_bits = 0;
    for (int h = 0; h < halves; ++h) {
        std::memcpy(&text[h], field_buffer + 16 * h, sizeof text[h]);
        zeros[h] = _mm_cmpeq_epi8(text[h], _mm_setzero_si128());
        zero_bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(zeros[h]))} << (16 * h);
    }
    uint64_t ends = (zero_bits & ~uint64_t{1}) | uint64_t{1} << size;
    __m128i length = _mm_set1_epi8(static_cast<char>(__builtin_ctzll(ends)));
    for (int h = 0; h < halves; ++h) {
        __m128i index = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                     _mm_set1_epi8(static_cast<char>(16 * h)));
        __m128i kept = _mm_andnot_si128(zeros[h], _mm_cmpgt_epi8(length, index));
        __m128i shown = _mm_or_si128(_mm_and_si128(kept, text[h]), _mm_andnot_si128(kept, _mm_set1_epi8(' ')));
        std::memcpy(p + 16 * h, &shown, sizeof shown);
    }
    return p + size;
}
#endif

// The text up to its first zero byte, filled out with blanks; a zero
// first byte shows as a blank.
char* fixed_alpha_text(char* p, const PlannedField& field, FILE*)
{
    if (field_buffer[0] == 0)
        field_buffer[0] = ' ';
    size_t n = alpha_length(field.size);
    return put_blanks(put_bytes(p, field_buffer, n), field.size - n);
}

#if defined(__SSE2__)
char* fixed_short_alpha_text(char* p, const PlannedField& field, FILE*)
{
    return put_short_alpha<1>(p, field.size);
}

char* fixed_alpha32_text(char* p, const PlannedField& field, FILE*)
{
    return put_short_alpha<2>(p, field.size);
}
#endif

// A date in its column, for date_style 2 or any other; the calendar is
// inlined, its style known.
template <int16_t style>
[[gnu::flatten]] char* fixed_date_text(char* p, const PlannedField&, FILE*)
{
    constexpr size_t width = style == 2 ? 8 : 10;
    if (is_blank())
        return put_blanks(p, width);
    decode_stored_integer(3);
    format_date(native_long(), date_text, style);
    return put_date_text(p, width);
}

char* fixed_short_text(char* p, const PlannedField&, FILE*)
{
    return put_padded_int(p, short_value());
}

char* fixed_dollar_text(char* p, const PlannedField&, FILE*)
{
    return put_padded_fixed(p, double_value(), 2);
}

char* fixed_decimals_text(char* p, const PlannedField& field, FILE*)
{
    return put_padded_fixed(p, double_value(), decimal_places[field.position]);
}

char* fixed_significant_text(char* p, const PlannedField&, FILE*)
{
    return put_padded_significant(p, double_value());
}

// The value of each type as the delimited styles write it, without prefix
// and suffix: a function a type, so that a field's writer is chosen once.
char* bare_alpha(char* p, const PlannedField& field, FILE*)
{
    return put_bytes(p, field_buffer, alpha_length(field.size));
}

char* bare_date(char* p, const PlannedField&, FILE*)
{
    return put_date_text(p, date_value());
}

char* bare_short(char* p, const PlannedField&, FILE*)
{
    return put_int(p, short_value());
}

char* bare_dollar(char* p, const PlannedField&, FILE*)
{
    return put_fixed(p, double_value(), 2);
}

char* bare_decimals(char* p, const PlannedField& field, FILE*)
{
    return put_fixed(p, double_value(), decimal_places[field.position]);
}

char* bare_significant(char* p, const PlannedField&, FILE*)
{
    return put_significant(p, double_value());
}

char* bare_long(char* p, const PlannedField&, FILE*)
{
    return put_int(p, long_value());
}

char* bare_logical(char* p, const PlannedField&, FILE*)
{
    return is_blank_byte() ? p : put_logical(p, field_buffer[0]);
}

char* bare_time(char* p, const PlannedField&, FILE*)
{
    if (is_blank())
        return p;
    decode_integer(3);
    return put_time(p, native_long());
}

char* bare_timestamp(char* p, const PlannedField&, FILE*)
{
    return is_blank() ? p : put_timestamp(p, double_value(), date_style);
}

char* bare_bcd(char* p, const PlannedField& field, FILE*)
{
    return put_bcd(p, field_buffer, field.size);
}

char* bare_bytes(char* p, const PlannedField& field, FILE*)
{
    return is_blank_bytes(field_buffer, field.size) ? p : put_hex_bytes(p, field_buffer, field.size);
}

char* bare_memo(char* p, const PlannedField& field, FILE* out)
{
    size_t shown = 0;
    return put_memo_value(p, field.type, field.size, SIZE_MAX, out, shown);
}

// The later types in their fixed-width columns: numbers right-aligned, the others left-aligned.
// "% 11d": a 32-bit number has room for the blank before it.
char* fixed_long_text(char* p, const PlannedField&, FILE*)
{
    return put_padded_long(p, long_value());
}

char* fixed_bcd_text(char* p, const PlannedField& field, FILE*)
{
    char text[bcd_text_capacity];
    static_assert(sizeof text >= copy_slack);
    size_t n = static_cast<size_t>(put_bcd(text, field_buffer, field.size) - text);
    return put_right_aligned(p, text, n, bcd_text_width(field.size));
}

template <FieldText value, size_t width>
char* fixed_left_text(char* p, const PlannedField& field, FILE* out)
{
    return fill_to(p, value(p, field, out), width);
}

char* fixed_bytes_text(char* p, const PlannedField& field, FILE* out)
{
    return fill_to(p, bare_bytes(p, field, out), 2 * size_t{field.size});
}

char* fixed_memo_text(char* p, const PlannedField& field, FILE* out)
{
    size_t width = column_width(field.type, field.size, true);
    size_t shown = 0;
    char* end = put_memo_value(p, field.type, field.size, width, out, shown);
    return shown < width ? put_blanks(end, width - shown) : end;
}

FieldText fixed_later_text_for(int16_t type)
{
    switch (type) {
    case LONG:
    case AUTOINC: return fixed_long_text;
    case LOGICAL: return fixed_left_text<bare_logical, 5>;
    case TIME: return fixed_left_text<bare_time, 12>;
    case TIMESTAMP: return date_style == 2 ? fixed_left_text<bare_timestamp, 21> : fixed_left_text<bare_timestamp, 23>;
    case BCD: return fixed_bcd_text;
    case BYTES: return fixed_bytes_text;
    default: return fixed_memo_text;  // MEMO, BLOB, FMTMEMO, OLE, GRAPHIC
    }
}

// A type code this table cannot have ends the run at the field's start.
char* undefined_text(char* p, const PlannedField& field, FILE* out)
{
    undefined_type(p, field.type, out);
}

FieldText fixed_alpha_text_for(uint8_t size)
{
#if defined(__SSE2__)
    if (size <= 16)
        return fixed_short_alpha_text;
    if (size <= 32)
        return fixed_alpha32_text;
#endif
    (void)size;
    return fixed_alpha_text;
}

FieldText fixed_text_for(int16_t type, uint8_t size, uint16_t position)
{
    switch (type) {
    case ALPHA: return fixed_alpha_text_for(size);
    case DATE: return date_style == 2 ? fixed_date_text<2> : fixed_date_text<4>;
    case SHORT: return fixed_short_text;
    case DOLLAR: return fixed_dollar_text;
    case NUMERIC: return decimal_places[position] >= 0 ? fixed_decimals_text : fixed_significant_text;
    default: return fixed_later_text_for(type);
    }
}

template <FieldText value>
char* delimited_text(char* p, const PlannedField& field, FILE* out)
{
    p = put_bytes(p, output_style.prefix, prefix_length);
    p = value(p, field, out);
    return put_bytes(p, output_style.suffix, suffix_length);
}

// A type's value bare, and between the style's prefix and suffix.
struct ValueTexts {
    FieldText bare;
    FieldText delimited;
};

template <FieldText value>
constexpr ValueTexts value_texts = {value, delimited_text<value>};

ValueTexts value_texts_for(int16_t type, uint16_t position)
{
    switch (type) {
    case ALPHA: return value_texts<bare_alpha>;
    case DATE: return value_texts<bare_date>;
    case SHORT: return value_texts<bare_short>;
    case DOLLAR: return value_texts<bare_dollar>;
    case NUMERIC: return decimal_places[position] >= 0 ? value_texts<bare_decimals> : value_texts<bare_significant>;
    case LONG:
    case AUTOINC: return value_texts<bare_long>;
    case LOGICAL: return value_texts<bare_logical>;
    case TIME: return value_texts<bare_time>;
    case TIMESTAMP: return value_texts<bare_timestamp>;
    case BCD: return value_texts<bare_bcd>;
    case BYTES: return value_texts<bare_bytes>;
    default: return value_texts<bare_memo>;  // MEMO, BLOB, FMTMEMO, OLE, GRAPHIC
    }
}

FieldText text_for_field(FieldWriter writer, int16_t type, uint8_t size, uint16_t position)
{
    if (!known_field_type(type, later_table))
        return undefined_text;
    if (writer == write_fixed_field)
        return fixed_text_for(type, size, position);
    ValueTexts texts = value_texts_for(type, position);
    if (writer == write_mixed_field && !quoted_when_mixed(type))
        return texts.bare;
    return texts.delimited;
}

// A field's text in its own room, as writer writes it.
void write_text(FieldWriter writer, int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    PlannedField field = {text_for_field(writer, type, size, position), 0, type, size, 0, position};
    text_written(field.text(text_space(out, field_text_limits[position]), field, out));
}

}  // namespace

PlannedField plan_field(FieldWriter writer, const FieldDesc& desc, uint16_t position)
{
    return {text_for_field(writer, desc.type, desc.size, position), 0, desc.type, desc.size, desc.width, position};
}

size_t field_text_room(uint16_t position)
{
    return field_text_limits[position];
}

bool makes_own_room(int16_t type)
{
    return type == MEMO || type == FMTMEMO || is_binary(type);
}

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    write_text(write_fixed_field, type, size, position, out);
}

void write_delimited_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    write_text(write_delimited_field, type, size, position, out);
}

void write_mixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    write_text(write_mixed_field, type, size, position, out);
}
