#include "table/values.h"

#include <bit>
#include <cstring>

// The decoded value is least significant byte first, as the machine reads it.
static_assert(std::endian::native == std::endian::little);

uint8_t field_buffer[256];

void decode_value(int16_t last)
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
