#include "table/values.h"

#include <bit>
#include <cstring>

#include "table/copy.h"

// The decoded value is least significant byte first, as the machine reads it.
static_assert(std::endian::native == std::endian::little);

uint8_t field_buffer[255 + 1 + 8];
static_assert(sizeof field_buffer >= copy_slack);

namespace {

// The sign step: a set top bit in the first stored byte is cleared, a clear
// one means every bit is inverted. Byte 0 is the low byte of pattern.
template <typename Word>
Word undo_sign(Word pattern)
{
    return pattern & 0x80 ? static_cast<Word>(pattern & ~Word{0x80}) : static_cast<Word>(~pattern);
}

template <typename Word>
Word byte_swapped(Word pattern)
{
    if constexpr (sizeof pattern == 2)
        pattern = __builtin_bswap16(pattern);
    else if constexpr (sizeof pattern == 4)
        pattern = __builtin_bswap32(pattern);
    else
        pattern = __builtin_bswap64(pattern);
    return pattern;
}

template <typename Word>
void decode_word()
{
    Word pattern;
    std::memcpy(&pattern, field_buffer, sizeof pattern);
    pattern = byte_swapped(undo_sign(pattern));
    std::memcpy(field_buffer, &pattern, sizeof pattern);
}

template <typename Word>
void decode_integer_word()
{
    Word pattern;
    std::memcpy(&pattern, field_buffer, sizeof pattern);
    pattern = byte_swapped(static_cast<Word>(pattern ^ 0x80));
    std::memcpy(field_buffer, &pattern, sizeof pattern);
}

}  // namespace

void decode_value(int16_t last)
{
    switch (last) {
    case 1: return decode_word<uint16_t>();
    case 3: return decode_word<uint32_t>();
    case 7: return decode_word<uint64_t>();
    default: break;
    }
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
