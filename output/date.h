// Date text: a day number as mm/dd/yy or mm/dd/yyyy.
#pragma once

#include <cstdint>

#include "table/copy.h"

#include "table/calendar.h"

extern const int16_t date_multipliers[5];

// Writes the text of day, 8 characters for style 2 and 10 for any other
// style, and a terminating zero into text; returns the text's end.
char* format_date(int32_t day, char* text, int16_t style);
