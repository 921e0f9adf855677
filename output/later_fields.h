// Texts of the field types that only tables of Paradox 4 and later have.
// Each writes at out and returns the end of the text; no zero byte follows,
// and up to 32 bytes behind the end may be overwritten.
#pragma once

#include <cstddef>
#include <cstdint>

// "True" or "False" for a LOGICAL byte that is not blank (0x80 is false).
char* put_logical(char* out, uint8_t stored);

// hh:mm:ss, then .ttt when the milliseconds are not 0; hours past 23 as
// they come, and a negative time as "-" and the time of its magnitude.
char* put_time(char* out, int32_t milliseconds);

// The DATE text of the day (in the date style), a blank and the TIME text
// of the rest, rounded down to whole milliseconds. A value whose day has
// no 32-bit day number, infinities and NaNs included, is written as
// "%.15g" writes it.
char* put_timestamp(char* out, double milliseconds, int16_t date_style);

// The exact decimal of a BCD value of 17 stored bytes with places decimals
// (0 to 32); a blank value is 0 with those places. A digit nibble above 9
// shows as its upper-case hexadecimal digit.
char* put_bcd(char* out, const uint8_t* stored, int places);

// A BCD value is blank when its first byte is zero, and also as Paradox
// writes a blank: the places byte with the sign bit clear, and no digits.
bool is_blank_bcd(const uint8_t* stored);

// BYTES of all zero bytes are blank, as Paradox leaves an unused field.
bool is_blank_bytes(const uint8_t* bytes, size_t n);

// The bytes in upper-case hexadecimal, two digits each.
char* put_hex(char* out, const uint8_t* bytes, size_t n);

// Longest texts of put_timestamp (and so of put_time) and put_bcd: a sign,
// the digits and the point, and a 0 before the point when all 32 digits
// are places ("-0." and 32 digits).
constexpr size_t timestamp_text_capacity = 32;
constexpr size_t bcd_text_capacity = 35;

// The longest text of a BCD field with places decimals, its column's width.
constexpr uint16_t bcd_text_width(int places)
{
    return places == 32 ? 35 : 34;
}
