/*
 * Checks the decoding of stored field values and the writing of BCD and hexadecimal texts, without
 * converting a table. The integer and double tests share the global field_buffer: load fills it,
 * the decoder reads it, and the bytes behind the value are then checked for changes. The two text
 * tests instead feed pseudo-random bytes to the writers and compare the result with a slower,
 * simpler rendering, bcd_by_digits or snprintf. Their seeds are fixed, so a failing case comes
 * back on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "output/writers.h"
#include "table/values.h"

namespace {

// Puts the stored bytes at the start of field_buffer, over a filling of 0xA5 that lets a test see
// any write behind the value. The size is not checked: stored must fit into the buffer.
void load(const std::vector<uint8_t>& stored)
{
    std::memset(field_buffer, 0xA5, sizeof field_buffer);
    std::memcpy(field_buffer, stored.data(), stored.size());
}

// Stored bytes, highest first, with the number they stand for; int32_t is wide enough for both
// shorts and dates.
struct IntCase {
    std::vector<uint8_t> stored;
    int32_t value;
};

TEST(StoredValues, Shorts)
{
    // A set top bit marks a value from 0 up, held in the other bits. With the top bit clear, all
    // bits are inverted: 0x0004 becomes 0xFFFB, which is -5, and 0x0000 becomes -1.
    const IntCase cases[] = {
        {{0x80, 0x05}, 5},     {{0x80, 0x00}, 0},      {{0xFF, 0xFF}, 32767},  {{0x00, 0x04}, -5},
        {{0x00, 0x01}, -2},    {{0x7F, 0xFB}, -32764}, {{0x7F, 0xFF}, -32768}, {{0x00, 0x00}, -1},
        {{0x81, 0x00}, 256},   {{0x7E, 0xFF}, -32512},
    };
    for (const IntCase& c : cases) {
        load(c.stored);
        EXPECT_EQ(static_cast<int16_t>(decoded_integer<uint16_t>(field_buffer, false)), c.value);
        // ASSERT ends the test at the first changed byte instead of reporting each one.
        for (size_t i = 2; i < sizeof field_buffer; ++i)
            ASSERT_EQ(field_buffer[i], 0xA5) << "byte " << i;
    }
}

TEST(StoredValues, Dates)
{
    // The same rule in 4 bytes. 0x800B18E8 is 727272, and with its top bit clear it inverts to
    // 0xFFF4E717, which is -727273.
    const IntCase cases[] = {
        {{0x80, 0x0B, 0x18, 0xE8}, 727272},  {{0x80, 0x00, 0x00, 0x00}, 0},
        {{0x00, 0x00, 0x00, 0x00}, -1},      {{0x7F, 0xFF, 0xFF, 0xFF}, INT32_MIN},
        {{0xFF, 0xFF, 0xFF, 0xFF}, INT32_MAX}, {{0x00, 0x0B, 0x18, 0xE8}, -727273},
        {{0x80, 0x00, 0x00, 0x01}, 1},
    };
    for (const IntCase& c : cases) {
        load(c.stored);
        EXPECT_EQ(static_cast<int32_t>(decoded_integer<uint32_t>(field_buffer, false)), c.value);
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
    // Positive values have only the sign bit flipped, negative ones every bit: 0x3FFB followed by
    // 0xFF bytes becomes 0xC004 followed by zeros, -2.5.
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
        double value = decoded_double(field_buffer);
        uint64_t bits;
        // Compared as bits, because -0.0 equals 0.0 and a NaN does not equal itself.
        std::memcpy(&bits, &value, sizeof bits);
        EXPECT_EQ(bits, c.bits);
        for (size_t i = 8; i < sizeof field_buffer; ++i)
            ASSERT_EQ(field_buffer[i], 0xA5) << "byte " << i;
    }
}

}  // namespace

namespace {

// BCD texts digit by digit, the plain way: the sign bit, each nibble
// inverted in a negative value, leading zeros of the whole part dropped.
std::string bcd_by_digits(const uint8_t* stored, int places)
{
    // Blank is a first byte of 0, or a clear sign bit with 16 zero bytes behind it. Inverting
    // those zeros would give 32 nibbles of 15; a blank is read as zero instead.
    bool blank = stored[0] == 0;
    bool all_zero = true;
    for (int i = 1; i < 17; ++i)
        all_zero = all_zero && stored[i] == 0;
    blank = blank || (!(stored[0] & 0x80) && all_zero);
    bool negative = !blank && !(stored[0] & 0x80);
    std::string digits;
    bool nonzero = false;
    for (int i = 0; i < 32; ++i) {
        // An even i takes the high nibble, an odd one the low. For -1.25 with 2 places the last
        // bytes are 0xFE 0xDA, which invert to 0x01 0x25.
        int nibble = blank ? 0 : (i % 2 == 0 ? stored[1 + i / 2] >> 4 : stored[1 + i / 2] & 15) ^ (negative ? 15 : 0);
        // Nibbles above 9 are written as the letters A to F.
        digits += "0123456789ABCDEF"[nibble];
        nonzero = nonzero || nibble != 0;
    }
    std::string whole = digits.substr(0, static_cast<size_t>(32 - places));
    // One zero is kept, so 0.25 does not lose its whole part. With 32 places there is no whole
    // part at all, and the "0" is added below.
    while (whole.size() > 1 && whole[0] == '0')
        whole.erase(0, 1);
    // A negative value whose digits are all zero gets no minus sign.
    std::string text = (negative && nonzero ? "-" : "") + (whole.empty() ? "0" : whole);
    return places > 0 ? text + "." + digits.substr(static_cast<size_t>(32 - places)) : text;
}

TEST(StoredValues, BcdTextsAsDigitByDigit)
{
    std::mt19937_64 random(17);
    for (int n = 0; n < 200000; ++n) {
        uint8_t stored[17];
        int places = static_cast<int>(random() % 33);
        // places is at most 32 and so never touches the sign bit. About a quarter of the values
        // are negative.
        stored[0] = static_cast<uint8_t>((random() % 4 == 0 ? 0 : 0x80) | places);
        // Mostly decimal digits, with leading zeros of any length, now and then any nibble.
        size_t leading = random() % 33;
        for (size_t i = 0; i < 16; ++i) {
            // leading counts nibbles, not bytes, so the zeros can end in the middle of a byte; 32
            // makes the whole value zero.
            uint8_t high = static_cast<uint8_t>(2 * i < leading ? 0 : random() % (n % 8 == 0 ? 16 : 10));
            uint8_t low = static_cast<uint8_t>(2 * i + 1 < leading ? 0 : random() % (n % 8 == 0 ? 16 : 10));
            stored[1 + i] = static_cast<uint8_t>(high << 4 | low);
        }
        if (!(stored[0] & 0x80))
            for (size_t i = 1; i < 17; ++i)
                stored[i] = static_cast<uint8_t>(~stored[i]);
        // Done after the inversion, so that these bytes stay as set: with a clear sign bit, zeros
        // are a blank and 0xFF bytes a negative zero.
        if (n % 1000 == 0)
            std::memset(stored + 1, n % 2000 == 0 ? 0 : 0xFF, 16);
        char text[bcd_text_room];
        // The string's end comes from what put_bcd returns, so the text needs no terminating zero.
        std::string got(text, put_bcd(text, stored, places));
        ASSERT_EQ(got, bcd_by_digits(stored, places)) << n;
        ASSERT_LE(got.size(), bcd_text_width(places));
    }
}

TEST(StoredValues, HexadecimalOfAnyLengthAsPrintfWritesIt)
{
    std::mt19937_64 random(16);
    // Lengths 0 to 70 fall below, on and above 8, 16, 32 and 64, so whole groups are tried as well
    // as remainders.
    for (size_t n = 0; n <= 70; ++n) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        std::string expected;
        for (uint8_t byte : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", byte);
            expected += pair;
        }
        // The extra char keeps the vector from being empty when n is 0.
        std::vector<char> text(2 * n + 1);
        ASSERT_EQ(put_hex_bytes(text.data(), bytes.data(), n), text.data() + 2 * n);
        EXPECT_EQ(std::string(text.data(), 2 * n), expected) << n;
        // Holds only while the random bytes of no length are all zero. A single byte could be, so
        // another seed may break this line.
        EXPECT_EQ(is_blank_bytes(bytes.data(), n), n == 0);
        std::vector<uint8_t> zeros(n, 0);
        // A single nonzero byte anywhere must be found. With n at 0 there is no place for it, and
        // the remainder would divide by zero.
        if (n > 0)
            zeros[random() % n] = 1;
        EXPECT_EQ(is_blank_bytes(zeros.data(), n), n == 0);
    }
}

}  // namespace
