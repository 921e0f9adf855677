#include "table/values.h"

#include <bit>
#include <cstring>

#include "table/copy.h"
#include "table/value_texts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The decoded value is least significant byte first, as the machine reads it.
static_assert(std::endian::native == std::endian::little);


namespace {

// Each byte's two upper-case hexadecimal digits.
const auto hex_pairs = [] {
    const char digits[] = "0123456789ABCDEF";
    struct {
        char pairs[256][2];
    } table{};
    for (int b = 0; b < 256; ++b) {
        table.pairs[b][0] = digits[b >> 4];
        table.pairs[b][1] = digits[b & 0x0F];
    }
    return table;
}();

uint64_t big_endian_word(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

}  // namespace

namespace {

// The 32 hexadecimal digits of 16 bytes.
void put_sixteen_hex_bytes(char* out, const uint8_t* bytes)
{
#if defined(__SSE2__)
    __m128i chunk;
    std::memcpy(&chunk, bytes, sizeof chunk);
    store_hex_digits(out, chunk);
#else
    for (size_t i = 0; i < 16; ++i)
        std::memcpy(out + 2 * i, hex_pairs.pairs[bytes[i]], 2);
#endif
}

}  // namespace

char* put_hex_bytes(char* out, const uint8_t* bytes, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        put_sixteen_hex_bytes(out + 2 * i, bytes + i);
    for (; i < n; ++i)
        std::memcpy(out + 2 * i, hex_pairs.pairs[bytes[i]], 2);
    return out + 2 * n;
}

bool is_blank_bytes(const uint8_t* bytes, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        any |= word;
    }
    for (; i < n; ++i)
        any |= bytes[i];
    return any == 0;
}

bool is_blank_bcd(const uint8_t* stored)
{
    return stored[0] == 0 || (!(stored[0] & 0x80) && is_blank_bytes(stored + 1, 16));
}

char* put_bcd(char* out, const uint8_t* stored, int places)
{
    // A negative value has every digit nibble inverted; a blank one shows as 0.
    bool blank = is_blank_bcd(stored);
    bool negative = !blank && !(stored[0] & 0x80);
    uint64_t invert = negative ? ~uint64_t{0} : 0;
    uint64_t high = blank ? 0 : big_endian_word(stored + 1) ^ invert;
    uint64_t low = blank ? 0 : big_endian_word(stored + 9) ^ invert;
    // The digit nibbles, most significant first, are the hexadecimal digits of their bytes.
    uint8_t digit_bytes[16];
    uint64_t stored_order[2] = {__builtin_bswap64(high), __builtin_bswap64(low)};
    std::memcpy(digit_bytes, stored_order, sizeof digit_bytes);
    // The digits go out in copies of 32 bytes, cheaper than exact ones.
    char digits[64];
    put_sixteen_hex_bytes(digits, digit_bytes);
    // A negative zero is written as 0.
    if (negative && (high | low) != 0)
        *out++ = '-';
    int whole = 32 - places;
    int zeros = high != 0 ? __builtin_clzll(high) / 4 : low != 0 ? 16 + __builtin_clzll(low) / 4 : 32;
    int first = zeros < whole - 1 ? zeros : whole - 1;
    if (whole == 0) {
        *out++ = '0';
        first = 0;
    }
    std::memcpy(out, digits + first, 32);
    out += whole - first;
    if (places > 0) {
        *out++ = '.';
        std::memcpy(out, digits + whole, 32);
        out += places;
    }
    return out;
}
