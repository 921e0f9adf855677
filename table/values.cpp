#include "table/values.h"

#include <bit>
#include <cstring>

#include "table/copy.h"

// The decoded value is least significant byte first, as the machine reads it.
static_assert(std::endian::native == std::endian::little);

uint8_t field_buffer[255 + 1 + 8];
static_assert(sizeof field_buffer >= copy_slack);

namespace {

template <typename Word>
void decode_integer_word()
{
    Word pattern;
    std::memcpy(&pattern, field_buffer, sizeof pattern);
    pattern = stored_words::byte_swapped(static_cast<Word>(pattern ^ 0x80));
    std::memcpy(field_buffer, &pattern, sizeof pattern);
}

}  // namespace

void decode_other_width(int16_t last)
{
    if (field_buffer[0] & 0x80) {
        field_buffer[0] &= 0x7F;
    } else {
        for (int i = 0; i <= last; ++i)
            field_buffer[i] = static_cast<uint8_t>(~field_buffer[i]);
    }
    for (int i = 0; i < last - i; ++i) {
        uint8_t byte = field_buffer[i];
        field_buffer[i] = field_buffer[last - i];
        field_buffer[last - i] = byte;
    }
}

void decode_integer(int16_t last)
{
    if (last == 1)
        decode_integer_word<uint16_t>();
    else
        decode_integer_word<uint32_t>();
}

int16_t native_short()
{
    int16_t value;
    std::memcpy(&value, field_buffer, sizeof value);
    return value;
}

int32_t native_long()
{
    int32_t value;
    std::memcpy(&value, field_buffer, sizeof value);
    return value;
}

double native_double()
{
    double value;
    std::memcpy(&value, field_buffer, sizeof value);
    return value;
}

namespace {

const char hex_digits[] = "0123456789ABCDEF";

}  // namespace

bool is_blank_bytes(const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

bool is_blank_bcd(const uint8_t* stored)
{
    return stored[0] == 0 || (!(stored[0] & 0x80) && is_blank_bytes(stored + 1, 16));
}

char* put_bcd(char* out, const uint8_t* stored, int places)
{
    char digits[32];
    bool blank = is_blank_bcd(stored);
    bool negative = !blank && !(stored[0] & 0x80);
    uint8_t invert = negative ? 0x0F : 0;
    bool nonzero = false;
    for (int i = 0; i < 32; ++i) {
        uint8_t byte = blank ? 0 : stored[1 + i / 2];
        uint8_t nibble = static_cast<uint8_t>((i % 2 == 0 ? byte >> 4 : byte & 0x0F) ^ invert);
        digits[i] = hex_digits[nibble];
        nonzero = nonzero || nibble != 0;
    }
    // A negative zero is written as 0.
    if (negative && nonzero)
        *out++ = '-';
    int whole = 32 - places;
    int first = 0;
    while (first < whole - 1 && digits[first] == '0')
        ++first;
    if (whole == 0)
        *out++ = '0';
    std::memcpy(out, digits + first, static_cast<size_t>(whole - first));
    out += whole - first;
    if (places > 0) {
        *out++ = '.';
        std::memcpy(out, digits + whole, static_cast<size_t>(places));
        out += places;
    }
    return out;
}
