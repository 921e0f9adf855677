#include "table/code_pages.h"

const CodePageMap* find_code_page(unsigned number)
{
    for (size_t i = 0; i < code_page_map_count; ++i)
        if (code_page_maps[i].number == number)
            return &code_page_maps[i];
    return nullptr;
}

uint16_t pair_character(const CodePageMap& map, uint8_t lead, uint8_t trail)
{
    if (map.pairs == nullptr || lead < map.first_lead || lead > map.last_lead || trail < map.first_trail ||
        trail > map.last_trail)
        return no_character;
    size_t row = size_t{map.last_trail} - map.first_trail + 1;
    return map.pairs[(lead - map.first_lead) * row + (trail - map.first_trail)];
}

size_t put_utf8(uint16_t character, char* out)
{
    if (character < 0x80) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = static_cast<char>(0xC0 | character >> 6);
        out[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | character >> 12);
    out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (character & 0x3F));
    return 3;
}
