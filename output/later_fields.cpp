/*
 * Writes logical and timestamp values as text, splitting a timestamp into day and time for
 * separate formatters.
 */
#include "output/later_fields.h"

#include <cstring>

#include "output/date.h"
#include "output/numbers.h"
#include "table/value_texts.h"

char* put_logical(char* out, uint8_t stored)
{
    // Every byte but 0x80 gives "True", so blanks must be caught before the call.
    const char* text = stored == 0x80 ? "False" : "True";
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

char* put_timestamp(char* out, double milliseconds, int16_t date_style)
{
    // Both are read only after the split succeeds.
    int32_t day, time_of_day;
    if (!split_timestamp(milliseconds, day, time_of_day))
        return put_significant(out, milliseconds);
    // The date goes in place, its terminating zero where the blank goes.
    out = format_date(day, out, date_style);
    *out++ = ' ';
    return put_time(out, time_of_day);
}
