#include "output/writers.h"

#include <cstring>

#include "output/console.h"
#include "output/date.h"
#include "output/numbers.h"
#include "output/style.h"
#include "table/header.h"
#include "table/values.h"

namespace {

// One field's whole text is built here and handed to the stream in one
// write, so a field that ends the run leaves nothing of itself behind.
char field_text[2 * style_text_size + number_text_capacity];

// Numeric fields whose first two stored bytes are zero hold no value.
bool is_blank()
{
    return field_buffer[0] == 0 && field_buffer[1] == 0;
}

[[noreturn]] void undefined_type(int16_t type)
{
    fail("UNDEFINED FIELD TYPE %d\n", type);
}

int16_t short_value()
{
    if (is_blank())
        return 0;
    decode_value(1);
    return native_short();
}

double double_value()
{
    if (is_blank())
        return 0.0;
    decode_value(7);
    return native_double();
}

// The date's text in date_text, empty for a blank date.
size_t date_value()
{
    if (is_blank()) {
        date_text[0] = '\0';
        return 0;
    }
    decode_value(3);
    format_date(native_long(), date_text, date_style);
    return std::strlen(date_text);
}

// A text that fills its field has no terminating zero.
size_t alpha_length(uint8_t size)
{
    const void* nul = std::memchr(field_buffer, 0, size);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field_buffer) : size;
}

char* put_bytes(char* p, const void* bytes, size_t n)
{
    std::memcpy(p, bytes, n);
    return p + n;
}

char* put_text(char* p, const char* text)
{
    return put_bytes(p, text, std::strlen(text));
}

// A write error shows in the stream's error flag, which the record stream
// checks after every record.
void emit(FILE* out, const char* end)
{
    std::fwrite(field_text, 1, static_cast<size_t>(end - field_text), out);
}

// The value's text as the delimited styles write it, without prefix and suffix.
char* put_bare_value(char* p, int16_t type, uint8_t size, uint16_t position)
{
    switch (type) {
    case ALPHA:
        return put_bytes(p, field_buffer, alpha_length(size));
    case DATE:
        return put_bytes(p, date_text, date_value());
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
        undefined_type(type);
    }
}

}  // namespace

uint8_t column_width(int16_t type, uint8_t size)
{
    switch (type) {
    case DOLLAR:
    case NUMERIC: return 17;
    case DATE: return date_style == 2 ? 8 : 10;
    case SHORT: return 6;
    default: return size;
    }
}

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    char* p = field_text;
    switch (type) {
    case ALPHA: {
        if (field_buffer[0] == 0)
            field_buffer[0] = ' ';
        size_t n = alpha_length(size);
        p = put_bytes(p, field_buffer, n);
        std::memset(p, ' ', size - n);
        p += size - n;
        break;
    }
    case DATE:
        if (is_blank()) {
            std::memset(p, ' ', column_width(DATE, size));
            p += column_width(DATE, size);
        } else {
            p = put_bytes(p, date_text, date_value());
        }
        break;
    case SHORT:
        p = put_padded_int(p, short_value());
        break;
    case DOLLAR:
        p = put_padded_fixed(p, double_value(), 2);
        break;
    case NUMERIC: {
        int16_t places = decimal_places[position];
        double value = double_value();
        p = places >= 0 ? put_padded_fixed(p, value, places) : put_padded_significant(p, value);
        break;
    }
    default:
        undefined_type(type);
    }
    emit(out, p);
}

void write_delimited_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    char* p = put_text(field_text, output_style.prefix);
    p = put_bare_value(p, type, size, position);
    p = put_text(p, output_style.suffix);
    emit(out, p);
}

void write_mixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out)
{
    if (type == ALPHA || type == DATE)
        write_delimited_field(type, size, position, out);
    else
        emit(out, put_bare_value(field_text, type, size, position));
}
