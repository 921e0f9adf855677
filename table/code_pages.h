// The code pages of tables' texts, built into the program so that every
// platform reads them alike: each byte's character and, for the pages of
// two-byte characters, each pair's. table/make_code_pages.py writes the
// tables from glibc's character maps.
#pragma once

#include <cstddef>
#include <cstdint>

// In a byte's entry: the code page has no character for it.
constexpr uint16_t no_character = 0xFFFD;
// In a byte's entry: the byte begins a character of two bytes.
constexpr uint16_t lead_byte = 0xFFFF;

struct CodePageMap {
    unsigned number;
    const uint16_t* bytes;  // 256 entries
    // The characters of two bytes, a row of last_trail - first_trail + 1
    // for each lead byte from first_lead; null for one byte a character.
    const uint16_t* pairs;
    uint8_t first_lead, last_lead, first_trail, last_trail;
};

extern const CodePageMap code_page_maps[];
extern const size_t code_page_map_count;

// The map of the code page, or null when the program has none.
const CodePageMap* find_code_page(unsigned number);

// The character of a lead byte and the byte after it, or no_character.
uint16_t pair_character(const CodePageMap& map, uint8_t lead, uint8_t trail);

// Writes a character of the Basic Multilingual Plane as UTF-8; gives its length.
size_t put_utf8(uint16_t character, char* out);
