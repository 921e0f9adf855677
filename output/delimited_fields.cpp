/*
 * Chooses for each field type a pair of functions that write its value bare or between the style's
 * prefix and suffix. Each writer puts its text at p and returns where the next text goes.
 * delimited_text wraps a bare writer, and value_texts_for hands out both as one ValueTexts.
 */
#include "output/delimited_fields.h"

#include "output/field_values.h"
#include "output/later_fields.h"
#include "output/numbers.h"

namespace {

// The value of each type as the delimited styles write it, without prefix
// and suffix.
char* bare_alpha(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return put_bytes(p, stored, alpha_length(stored, field.size));
}

char* bare_date(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return is_blank(stored) ? p : format_date(stored_day(stored), p, date_style);
}

// A blank SHORT shows as 0, because short_value returns 0 for it; a blank date writes nothing.
// LONG and the double types also show blanks as zero.
char* bare_short(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_int(p, short_value(stored));
}

char* bare_dollar(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_fixed(p, double_value(stored), 2);
}

// The number of places is not negative here, since value_texts_for picks this writer only then.
char* bare_decimals(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return put_fixed(p, double_value(stored), decimal_places[field.position]);
}

char* bare_significant(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_significant(p, double_value(stored));
}

char* bare_long(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return put_int(p, long_value(stored));
}

}  // namespace

char* bare_logical(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return is_blank_byte(stored) ? p : put_logical(p, stored[0]);
}

char* bare_time(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    if (is_blank(stored))
        return p;
    // Passes true whatever later_table says, so the value is always decoded in the later integer
    // form.
    return put_time(p, static_cast<int32_t>(decoded_integer<uint32_t>(stored, true)));
}

char* bare_timestamp(char* p, const PlannedField&, const uint8_t* stored, RecordText&)
{
    return is_blank(stored) ? p : put_timestamp(p, decoded_double(stored), date_style);
}

char* bare_bytes(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return is_blank_bytes(stored, field.size) ? p : put_hex_bytes(p, stored, field.size);
}

namespace {

char* bare_bcd(char* p, const PlannedField& field, const uint8_t* stored, RecordText&)
{
    return put_bcd(p, stored, field.size);
}

// SIZE_MAX means the value is never cut, and without a column to pad, shown goes unused. The text
// may continue in other space than p's, so callers must go on from the returned pointer.
char* bare_memo(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out)
{
    size_t shown = 0;
    return put_memo_value(*field.memo, p, stored, field.type, field.size, SIZE_MAX, out, shown);
}

// The writer is a template argument, so each type gets a function of its own and the record loop
// needs no second pointer. A blank value still gets its prefix and suffix.
template <FieldText value>
char* delimited_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out)
{
    p = put_bytes(p, output_style.prefix, prefix_length);
    p = value(p, field, stored, out);
    return put_bytes(p, output_style.suffix, suffix_length);
}

template <FieldText value>
constexpr ValueTexts value_texts = {value, delimited_text<value>};

}  // namespace

// position matters only for NUMERIC, where a negative entry in decimal_places selects significant
// digits. Any type not listed gets the memo writer, so the caller must sort out undefined codes
// first.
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
