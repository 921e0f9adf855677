// Number texts, byte for byte as the printf family writes them in the C
// locale. Each writes at out and returns the end of the text; no zero byte
// follows. Bytes up to 32 past the end may be overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "table/value_texts.h"

// Room a text of any of these forms needs with that many decimals: a sign,
// 309 integer digits, the point, the decimals and 16 bytes of scratch.
constexpr size_t number_text_room(int decimals)
{
    return 1 + 309 + 1 + static_cast<size_t>(decimals) + 16;
}
constexpr int most_decimals = 32767;  // a positive 16-bit number of places
constexpr size_t number_text_capacity = number_text_room(most_decimals);

char* put_unsigned(char* out, uint32_t value);                      // "%u"
char* put_int(char* out, int32_t value);                             // "%d"
char* put_padded_int(char* out, int32_t value);                      // "% 6d"
char* put_padded_long(char* out, int32_t value);                     // "% 11d"
char* put_fixed(char* out, double value, int precision);             // "%.*f"
char* put_padded_fixed(char* out, double value, int precision);      // "% 17.*f"
char* put_significant(char* out, double value);                      // "%.15g"
char* put_padded_significant(char* out, double value);               // "% 17.15g"
