// Stored field values.
//
// The table keeps numbers most significant byte first, with the sign in the
// top bit of the first byte: set for a non-negative value (the bit is simply
// cleared), clear for a negative one (every bit is inverted).
#pragma once

#include <cstdint>

// The bytes of the block header just read, then of the field being converted
// (at most 255), with room behind them to be read 8 bytes at a time and to be
// filled by a run copy.
extern uint8_t field_buffer[255 + 1 + 8];

// Turns the stored value in field_buffer[0..last] into native form in place;
// last is the value's width less one (1, 3 or 7). Later bytes are untouched.
void decode_value(int16_t last);

// Tables of Paradox 4 and later store integers in two's complement, most
// significant byte first, with the top bit inverted: 80 05 is 5, 7F FB is
// -5. Turns field_buffer[0..last] (last 1 or 3) into the native integer.
void decode_integer(int16_t last);

int16_t native_short();
int32_t native_long();
double native_double();
