// Texts of the field types that only tables of Paradox 4 and later have.
// Each writes at out and returns the end of the text; no zero byte follows,
// and up to 32 bytes behind the end may be overwritten.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/value_texts.h"
#include "table/values.h"

// "True" or "False" for a LOGICAL byte that is not blank (0x80 is false).
char* put_logical(char* out, uint8_t stored);

// put_time (table/value_texts.h) writes a TIME.

// The DATE text of the day (in the date style), a blank and the TIME text
// of the rest, rounded down to whole milliseconds. A value whose day has
// no 32-bit day number, infinities and NaNs included, is written as
// "%.15g" writes it.
char* put_timestamp(char* out, double milliseconds, int16_t date_style);

// Longest text of put_timestamp, and so of put_time.
constexpr size_t timestamp_text_capacity = 32;
