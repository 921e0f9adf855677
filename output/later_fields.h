// Texts of the field types that only tables of Paradox 4 and later have.
// Each writes at out and returns the end of the text; no zero byte follows,
// and up to 32 bytes behind the end may be overwritten.
#pragma once

#include <cstddef>
#include <cstdint>

// "True" or "False" for a LOGICAL byte that is not blank (0x80 is false).
char* put_logical(char* out, uint8_t stored);

// hh:mm:ss, then .ttt when the milliseconds are not 0; hours past 23 as they come.
char* put_time(char* out, uint32_t milliseconds);

// The DATE text of the day (in the date style), a blank and the TIME text
// of the rest, rounded down to whole milliseconds. A value whose day has
// no 32-bit day number, infinities and NaNs included, is written as
// "%.15g" writes it.
char* put_timestamp(char* out, double milliseconds, int16_t date_style);

// The exact decimal of a BCD value of 17 stored bytes with places decimals
// (0 to 32); a blank value is 0 with those places. A digit nibble above 9
// shows as its upper-case hexadecimal digit.
char* put_bcd(char* out, const uint8_t* stored, int places);

// The bytes in upper-case hexadecimal, two digits each.
char* put_hex(char* out, const uint8_t* bytes, size_t n);

// Longest texts of put_timestamp (and so of put_time) and put_bcd (a sign,
// 32 digits and the point).
constexpr size_t timestamp_text_capacity = 32;
constexpr size_t bcd_text_capacity = 34;
