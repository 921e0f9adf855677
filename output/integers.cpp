// "%u", "%d", "% 6d" and "% 11d".
#include <array>
#include <cstring>

#include "output/number_texts.h"
#include "output/numbers.h"
#include "table/copy.h"
#include "table/digits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
namespace {

// For each lane of the first digit shown: the lanes before it, which are
// blank, and ' ' ^ '-' in the lane before it, where a minus goes.
struct LeadingMasks {
    __m128i leading;
    __m128i sign;
};

const auto leading_masks = [] {
    std::array<LeadingMasks, 16> table{};
    for (int first = 1; first < 16; ++first) {
        alignas(16) uint8_t leading[16], sign[16];
        for (int lane = 0; lane < 16; ++lane) {
            leading[lane] = lane < first ? 0xFF : 0;
            sign[lane] = lane == first - 1 ? ' ' ^ '-' : 0;
        }
        std::memcpy(&table[static_cast<size_t>(first)].leading, leading, 16);
        std::memcpy(&table[static_cast<size_t>(first)].sign, sign, 16);
    }
    return table;
}();

}  // namespace

char* put_padded_long(char* out, int32_t value)
{
    // Ten digits at most, of sixteen: the first six are zeros; leading zeros
    // blanked, the last digit shown even when it is one.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    __m128i digits = sixteen_digit_vector(magnitude);
    auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_set1_epi8('0'))));
    int first = __builtin_ctz(~zeros | 0x8000);
    const LeadingMasks& m = leading_masks[static_cast<size_t>(first)];
    __m128i text = _mm_or_si128(_mm_andnot_si128(m.leading, digits), _mm_and_si128(m.leading, _mm_set1_epi8(' ')));
    text = _mm_xor_si128(text, _mm_and_si128(m.sign, _mm_set1_epi32(value >> 31)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srli_si128(text, 5));
    return out + 11;
}
#else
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
#endif
