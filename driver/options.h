// Command-line options: Dn, On and Pn,n,n.
#pragma once

#include <cstdint>

// Decimal text to a signed 16-bit number: blanks, a sign, digits; the
// digits wrap in 32 bits and the low 16 bits are kept.
int16_t parse_int(const char* text);

// Rewrites decimal_places from position 0 with the comma-separated numbers
// of list; positions past the last number get the last number.
void read_decimal_places(const char* list);

// Applies one option, or reports it as unrecognised.
void apply_option(const char* argument);
