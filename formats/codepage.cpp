#include "formats/codepage.h"

#include <cstring>

#include "table/code_pages.h"

bool single_byte_code_page = true;
Utf8Char utf8_of[256];
unsigned long unmapped_bytes = 0;

namespace {

const Utf8Char replacement = {{'\xEF', '\xBF', '\xBD', 0}, 3, true};

const CodePageMap* selected = nullptr;

// The lead byte of a character that the last piece ended inside.
uint8_t carried = 0;
bool carrying = false;

Utf8Char text_of_byte(uint16_t character)
{
    if (character == no_character || character == lead_byte)
        return replacement;
    Utf8Char text{{0, 0, 0, 0}, 0, false};
    text.length = static_cast<uint8_t>(put_utf8(character, text.bytes));
    return text;
}

char* put_replacement(char* out)
{
    ++unmapped_bytes;
    std::memcpy(out, replacement.bytes, 3);
    return out + 3;
}

// Converts the character that begins at in (n bytes available) to UTF-8 at
// out. Returns the bytes it took, 0 when the n bytes end inside it, or -1
// when the bytes begin no character of the code page.
int convert_character(const uint8_t* in, size_t n, char*& out)
{
    uint16_t character = selected->bytes[in[0]];
    int taken = 1;
    if (character == lead_byte) {
        if (n < 2)
            return 0;
        character = pair_character(*selected, in[0], in[1]);
        taken = 2;
    }
    if (character == no_character)
        return -1;
    out += put_utf8(character, out);
    return taken;
}

}  // namespace

bool begin_text_conversion(unsigned code_page, bool raw)
{
    unmapped_bytes = 0;
    carrying = false;
    single_byte_code_page = true;
    if (raw) {
        for (int b = 0; b < 256; ++b)
            utf8_of[b] = Utf8Char{{static_cast<char>(b), 0, 0, 0}, 1, false};
        return true;
    }
    const CodePageMap* map = find_code_page(code_page);
    if (map == nullptr)
        return false;
    selected = map;
    single_byte_code_page = map->pairs == nullptr;
    for (int b = 0; b < 256; ++b)
        utf8_of[b] = text_of_byte(map->bytes[b]);
    return true;
}

char* convert_double_byte(const uint8_t* in, size_t n, bool last, char* out)
{
    if (carrying && n != 0) {
        // The carried lead byte and the piece's first byte.
        uint8_t pair[2] = {carried, in[0]};
        int taken = convert_character(pair, 2, out);
        carrying = false;
        if (taken <= 0) {
            out = put_replacement(out);
        } else {
            in += taken - 1;
            n -= static_cast<size_t>(taken - 1);
        }
    }
    while (n != 0) {
        int taken = convert_character(in, n, out);
        if (taken == 0) {
            carried = in[0];
            carrying = true;
            break;
        }
        if (taken < 0) {
            out = put_replacement(out);
            taken = 1;
        }
        in += taken;
        n -= static_cast<size_t>(taken);
    }
    if (last && carrying) {
        carrying = false;
        out = put_replacement(out);
    }
    return out;
}
