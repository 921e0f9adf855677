#include "output/fixed_fields.h"

#include "output/delimited_fields.h"
#include "output/field_values.h"
#include "output/numbers.h"
#include "table/value_texts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each type's fixed-width text is a function of its own, so that the plan
// of a table's record only chooses one and each keeps to the registers it needs.
namespace {

#if defined(__SSE2__)
// A text of up to 16 x halves bytes in its column of size bytes, all
// 16 x halves of them written: its bytes up to the first zero byte after
// the first, then blanks; a zero first byte shows as a blank.
template <int halves>
char* put_short_alpha(char* p, const uint8_t* stored, uint8_t size)
{
    __m128i text[halves];
    __m128i zeros[halves];
    uint64_t zero_bits = 0;
    for (int h = 0; h < halves; ++h) {
        std::memcpy(&text[h], stored + 16 * h, sizeof text[h]);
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
char* fixed_alpha_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    size_t n = stored[0] == 0 ? 1 + alpha_length(stored + 1, static_cast<uint8_t>(field.size - 1))
                              : alpha_length(stored, field.size);
    char* end = put_bytes(p, stored, n);
    if (stored[0] == 0)
        p[0] = ' ';
    return put_blanks(end, field.size - n);
}

#if defined(__SSE2__)
char* fixed_short_alpha_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return put_short_alpha<1>(p, stored, field.size);
}

char* fixed_alpha32_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return put_short_alpha<2>(p, stored, field.size);
}
#endif

// A date in its column, for date_style 2 or any other, in a 3.x table or a
// later one; the calendar is inlined, its style known. Its terminating
// zero falls behind the column, where the next text goes.
template <int16_t style, bool later>
[[gnu::flatten]] char* fixed_date_text(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    constexpr size_t width = style == 2 ? 8 : 10;
    if (is_blank(stored))
        return put_blanks(p, width);
    return format_date(stored_day(stored, later), p, style);
}

// "% 6d" of a SHORT, in a 3.x table or a later one.
template <bool later>
char* fixed_short_text(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_padded_int(p, short_value(stored, later));
}

char* fixed_dollar_text(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_padded_fixed(p, double_value(stored), 2);
}

char* fixed_decimals_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return put_padded_fixed(p, double_value(stored), decimal_places[field.position]);
}

char* fixed_significant_text(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_padded_significant(p, double_value(stored));
}

// The later types in their fixed-width columns: numbers right-aligned, the others left-aligned.
// "% 11d": a 32-bit number has room for the blank before it.
char* fixed_long_text(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_padded_long(p, long_value(stored));
}

char* fixed_bcd_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    char text[bcd_text_room];
    size_t n = static_cast<size_t>(put_bcd(text, stored, field.size) - text);
    return put_right_aligned(p, text, n, bcd_text_width(field.size));
}

template <FieldText value, size_t width>
char* fixed_left_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out)
{
    return fill_to(p, value(p, field, stored, out), width);
}

char* fixed_bytes_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out)
{
    return fill_to(p, bare_bytes(p, field, stored, out), 2 * size_t{field.size});
}

#if defined(__SSE2__)
// BYTES of up to 16, in one register: blank when the field's bytes are all
// zero, and otherwise all 32 digits written, the column being twice the size.
char* fixed_short_bytes_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    __m128i bytes;
    std::memcpy(&bytes, stored, sizeof bytes);
    auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    uint32_t field_bytes = (uint32_t{1} << field.size) - 1;
    size_t width = 2 * size_t{field.size};
    if ((zeros & field_bytes) == field_bytes)
        return put_blanks(p, width);
    store_hex_digits(p, bytes);
    return p + width;
}
#endif

char* fixed_memo_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out)
{
    size_t width = column_width(field.type, field.size, true);
    size_t shown = 0;
    char* end = put_memo_value(*field.memo, p, stored, field.type, field.size, width, out, shown);
    return shown < width ? put_blanks(end, width - shown) : end;
}

FieldText fixed_later_text_for(int16_t type, uint8_t size)
{
    switch (type) {
    case LONG:
    case AUTOINC: return fixed_long_text;
    case LOGICAL: return fixed_left_text<bare_logical, 5>;
    case TIME: return fixed_left_text<bare_time, 12>;
    case TIMESTAMP: return date_style == 2 ? fixed_left_text<bare_timestamp, 21> : fixed_left_text<bare_timestamp, 23>;
    case BCD: return fixed_bcd_text;
    case BYTES:
#if defined(__SSE2__)
        if (size <= 16)
            return fixed_short_bytes_text;
#endif
        (void)size;
        return fixed_bytes_text;
    default: return fixed_memo_text;  // MEMO, BLOB, FMTMEMO, OLE, GRAPHIC
    }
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

}  // namespace

FieldText fixed_text_for(int16_t type, uint8_t size, uint16_t position)
{
    switch (type) {
    case ALPHA: return fixed_alpha_text_for(size);
    case DATE:
        if (later_table)
            return date_style == 2 ? fixed_date_text<2, true> : fixed_date_text<4, true>;
        return date_style == 2 ? fixed_date_text<2, false> : fixed_date_text<4, false>;
    case SHORT: return later_table ? fixed_short_text<true> : fixed_short_text<false>;
    case DOLLAR: return fixed_dollar_text;
    case NUMERIC: return decimal_places[position] >= 0 ? fixed_decimals_text : fixed_significant_text;
    default: return fixed_later_text_for(type, size);
    }
}
