#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "table/values.h"

namespace {

void load(const std::vector<uint8_t>& stored)
{
    std::memset(field_buffer, 0xA5, sizeof field_buffer);
    std::memcpy(field_buffer, stored.data(), stored.size());
}

struct IntCase {
    std::vector<uint8_t> stored;
    int32_t value;
};

TEST(StoredValues, Shorts)
{
    const IntCase cases[] = {
        {{0x80, 0x05}, 5},     {{0x80, 0x00}, 0},      {{0xFF, 0xFF}, 32767},  {{0x00, 0x04}, -5},
        {{0x00, 0x01}, -2},    {{0x7F, 0xFB}, -32764}, {{0x7F, 0xFF}, -32768}, {{0x00, 0x00}, -1},
        {{0x81, 0x00}, 256},   {{0x7E, 0xFF}, -32512},
    };
    for (const IntCase& c : cases) {
        load(c.stored);
        decode_value(1);
        EXPECT_EQ(native_short(), c.value);
        for (size_t i = 2; i < sizeof field_buffer; ++i)
            ASSERT_EQ(field_buffer[i], 0xA5) << "byte " << i;
    }
}

TEST(StoredValues, Dates)
{
    const IntCase cases[] = {
        {{0x80, 0x0B, 0x18, 0xE8}, 727272},  {{0x80, 0x00, 0x00, 0x00}, 0},
        {{0x00, 0x00, 0x00, 0x00}, -1},      {{0x7F, 0xFF, 0xFF, 0xFF}, INT32_MIN},
        {{0xFF, 0xFF, 0xFF, 0xFF}, INT32_MAX}, {{0x00, 0x0B, 0x18, 0xE8}, -727273},
        {{0x80, 0x00, 0x00, 0x01}, 1},
    };
    for (const IntCase& c : cases) {
        load(c.stored);
        decode_value(3);
        EXPECT_EQ(native_long(), c.value);
        for (size_t i = 4; i < sizeof field_buffer; ++i)
            ASSERT_EQ(field_buffer[i], 0xA5) << "byte " << i;
    }
}

struct DoubleCase {
    std::vector<uint8_t> stored;
    uint64_t bits;
};

TEST(StoredValues, Doubles)
{
    const DoubleCase cases[] = {
        {{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}, 0x3FF0000000000000},                          // 1.0
        {{0xC0, 0x04, 0, 0, 0, 0, 0, 0}, 0x4004000000000000},                          // 2.5
        {{0x3F, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xC004000000000000},        // -2.5
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, 0},                                              // 0.0
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x8000000000000000},        // -0.0
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFFFFFFFFFFFFFF},                                // a NaN
        {{0xC0, 0x29, 0x3C, 0xB4, 0x39, 0x58, 0x10, 0x62}, 0x40293CB439581062},
    };
    for (const DoubleCase& c : cases) {
        load(c.stored);
        decode_value(7);
        double value = native_double();
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        EXPECT_EQ(bits, c.bits);
        for (size_t i = 8; i < sizeof field_buffer; ++i)
            ASSERT_EQ(field_buffer[i], 0xA5) << "byte " << i;
    }
}

}  // namespace
