#include "output/later_fields.h"

#include <cmath>
#include <cstring>

#include "output/date.h"
#include "output/numbers.h"
#include "table/value_texts.h"

char* put_logical(char* out, uint8_t stored)
{
    const char* text = stored == 0x80 ? "False" : "True";
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

char* put_timestamp(char* out, double milliseconds, int16_t date_style)
{
    double day = std::floor(milliseconds / milliseconds_a_day);
    // The rest is exact; the division may have rounded the day up or down.
    double rest = milliseconds - day * milliseconds_a_day;
    if (rest < 0) {
        day -= 1;
        rest += milliseconds_a_day;
    } else if (rest >= milliseconds_a_day) {
        day += 1;
        rest -= milliseconds_a_day;
    }
    // Infinities and NaNs fail this test too.
    if (!(day >= -2147483648.0 && day <= 2147483647.0))
        return put_significant(out, milliseconds);
    char date[32];
    format_date(static_cast<int32_t>(day), date, date_style);
    size_t n = std::strlen(date);
    std::memcpy(out, date, n);
    out += n;
    *out++ = ' ';
    return put_time(out, static_cast<int32_t>(rest));
}
