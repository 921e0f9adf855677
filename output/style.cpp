/*
 * Keeps the output settings in globals; select_output_style changes only the texts its case names,
 * so reset_settings must run first to clear an earlier style's.
 */
#include "output/style.h"

#include <cstring>

#include "output/writers.h"

OutputStyle output_style = {"", "", "", "\r\n", write_fixed_field};
int16_t date_style = 4;
int16_t decimal_places[256];

namespace {

void set_text(char (&text)[style_text_size], const char* value)
{
    // Nothing checks the length: value and its closing null must fit style_text_size, 7 bytes for
    // the terminator of style 3.
    std::strcpy(text, value);
}

void select_quoted_commas()
{
    set_text(output_style.prefix, "\"");
    set_text(output_style.suffix, "\"");
    set_text(output_style.separator, ",");
}

}  // namespace

void reset_settings()
{
    output_style = OutputStyle{"", "", "", "\r\n", write_fixed_field};
    date_style = 4;
    // Zero until the first reset, -1 after it.
    for (int16_t& places : decimal_places)
        places = -1;
}

void select_output_style(int16_t n)
{
    // Set before the switch, so an unlisted n gets this writer too, its texts unchanged.
    output_style.writer = write_delimited_field;
    switch (n) {
    case 1:
        select_quoted_commas();
        break;
    case 2:
        set_text(output_style.separator, "\t");
        break;
    case 3:
        set_text(output_style.separator, "\x12\r\n");
        set_text(output_style.terminator, "\x12\r\n\x05\r\n");
        break;
    case 4:
        select_quoted_commas();
        output_style.writer = write_mixed_field;
        break;
    default:
        break;
    }
}
