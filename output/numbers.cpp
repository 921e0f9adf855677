#include "output/numbers.h"

#include <cstdio>

namespace {

char* put_printf(char* out, const char* format, double value, int precision)
{
    return out + std::snprintf(out, number_text_capacity, format, precision, value);
}

}  // namespace

char* put_int(char* out, int32_t value)
{
    return out + std::snprintf(out, 16, "%d", static_cast<int>(value));
}

char* put_padded_int(char* out, int32_t value)
{
    return out + std::snprintf(out, 16, "% 6d", static_cast<int>(value));
}

char* put_fixed(char* out, double value, int precision)
{
    return put_printf(out, "%.*f", value, precision);
}

char* put_padded_fixed(char* out, double value, int precision)
{
    return put_printf(out, "% 17.*f", value, precision);
}

char* put_significant(char* out, double value)
{
    return put_printf(out, "%.*g", value, 15);
}

char* put_padded_significant(char* out, double value)
{
    return put_printf(out, "% 17.*g", value, 15);
}
