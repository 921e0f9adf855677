// Output styles and the settings that shape the text.
#pragma once

#include <cstdint>
#include <cstdio>

#include "table/copy.h"

struct RecordText;

// Writes the text of one field, whose stored bytes stand in field_buffer.
using FieldWriter = void (*)(int16_t type, uint8_t size, uint16_t position, RecordText& out);

// 19 bytes of text at most, copied as one run.
constexpr size_t style_text_size = copy_slack;
static_assert(style_text_size >= 20);

struct OutputStyle {
    char prefix[style_text_size];
    char suffix[style_text_size];
    char separator[style_text_size];
    char terminator[style_text_size];
    FieldWriter writer;
};

extern OutputStyle output_style;
extern int16_t date_style;           // year digits in a date, 2 or 4
extern int16_t decimal_places[256];  // by field position; negative: 15 significant digits

// Style n of the output-format option; texts it does not name stay as they are.
void select_output_style(int16_t n);

// The settings before any option: the fixed-width style, four-digit years
// and fifteen significant digits for every NUMERIC field.
void reset_settings();
