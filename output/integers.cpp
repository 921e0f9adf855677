// "%u", "%d", "% 6d" and "% 11d".
#include <cstring>

#include "output/digits.h"
#include "output/number_texts.h"
#include "output/numbers.h"
#include "table/copy.h"

char* put_unsigned(char* out, uint32_t value)
{
    DigitWord digits = sixteen_digits(value);
    int first = first_nonzero_digit(digits);
    if (first > 15)
        first = 15;
    store_digits(out, digits >> (8 * first));
    return out + 16 - first;
}

char* put_int(char* out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0)
        *out++ = '-';
    return put_unsigned(out, magnitude);
}

char* put_padded_int(char* out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (magnitude >= 100000) {
        char text[copy_slack + 16];
        return put_padded_text(out, text, put_int(text, value), 6);
    }
    // Five digits at most: the last six bytes of eight, leading zeros blanked.
    uint64_t digits = eight_digits(magnitude);
    uint64_t differ = (digits ^ zero_digits) | uint64_t{1} << 56;
    int first = __builtin_ctzll(differ) / 8;
    uint64_t leading = (uint64_t{1} << (8 * first)) - 1;
    digits = (digits & ~leading) | (blank_bytes & leading);
    if (value < 0)
        digits ^= uint64_t{' ' ^ '-'} << (8 * (first - 1));
    store_word(out, digits >> 16);
    return out + 6;
}

char* put_padded_long(char* out, int32_t value)
{
    // Ten digits at most, of sixteen: the first six are zeros; leading zeros blanked.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    DigitWord digits = sixteen_digits(magnitude);
    int first = first_nonzero_digit(digits);
    if (first > 15)
        first = 15;
    DigitWord leading = low_bytes(first);
    digits = (digits & ~leading) | (repeated(blank_bytes) & leading);
    if (value < 0)
        digits ^= DigitWord{' ' ^ '-'} << (8 * (first - 1));
    char text[16];
    store_digits(text, digits);
    std::memcpy(out, text + 5, 11);
    return out + 11;
}
