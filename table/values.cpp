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
