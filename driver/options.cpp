/*
 * Turns option arguments into the global output settings. apply_option picks the setting by the
 * first letter, in either case, and passes the rest through parse_int, for P once per
 * comma-separated number.
 */
#include "driver/options.h"

#include <cstdio>
#include <cstring>

#include "output/style.h"
#include "system/paths.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int16_t parse_int(const char* text)
{
    while (is_blank(*text))
        ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    // "70000" keeps its low 16 bits and gives 4464.
    return static_cast<int16_t>(value);
}

void read_decimal_places(const char* list)
{
    constexpr int positions = sizeof decimal_places / sizeof decimal_places[0];
    int stored = 0;
    for (const char* number = list; number != nullptr;) {
        // An empty entry reads as 0, so "2,,3" stores 2, 0, 3.
        int16_t places = parse_int(number);
        // Numbers past the last position have nowhere to go.
        if (stored < positions)
            decimal_places[stored++] = places;
        const char* comma = std::strchr(number, ',');
        number = comma ? comma + 1 : nullptr;
    }
    // At least one number was stored, so stored - 1 is a valid position. "2,4" leaves 4 in all
    // later ones.
    for (int i = stored; i < positions; ++i)
        decimal_places[i] = decimal_places[stored - 1];
}

void apply_option(const char* argument)
{
    // An empty argument has no second character to point at.
    const char* value = argument[0] != '\0' ? argument + 1 : argument;
    switch (fold_letter(argument[0])) {
    case 'D':
        date_style = parse_int(value);
        break;
    case 'O':
        select_output_style(parse_int(value));
        break;
    case 'P':
        read_decimal_places(value);
        break;
    default:
        std::printf("Invalid parameter %s ignored.\n", argument);
        break;
    }
}
