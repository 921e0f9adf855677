#include "output/delimited_fields.h"

#include "output/field_values.h"
#include "output/later_fields.h"
#include "output/numbers.h"

namespace {

// The value of each type as the delimited styles write it, without prefix
// and suffix.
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

}  // namespace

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

char* bare_bytes(char* p, const PlannedField& field, FILE*)
{
    return is_blank_bytes(field_buffer, field.size) ? p : put_hex_bytes(p, field_buffer, field.size);
}

namespace {

char* bare_bcd(char* p, const PlannedField& field, FILE*)
{
    return put_bcd(p, field_buffer, field.size);
}

char* bare_memo(char* p, const PlannedField& field, FILE* out)
{
    size_t shown = 0;
    return put_memo_value(p, field.type, field.size, SIZE_MAX, out, shown);
}

template <FieldText value>
char* delimited_text(char* p, const PlannedField& field, FILE* out)
{
    p = put_bytes(p, output_style.prefix, prefix_length);
    p = value(p, field, out);
    return put_bytes(p, output_style.suffix, suffix_length);
}

template <FieldText value>
constexpr ValueTexts value_texts = {value, delimited_text<value>};

}  // namespace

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
