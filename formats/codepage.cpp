#include "formats/codepage.h"

#include <cstring>

#include "system/codepages.h"

bool single_byte_code_page = true;
Utf8Char utf8_of[256];
unsigned long unmapped_bytes = 0;

namespace {

const Utf8Char replacement = {{'\xEF', '\xBF', '\xBD', 0}, 3, true};

// The lead byte of a character that the last piece ended inside.
uint8_t carried = 0;
bool carrying = false;

// The byte's text, or none when it begins a two-byte character.
bool convert_byte(uint8_t byte, Utf8Char& text)
{
    size_t length = 0;
    int taken = convert_character(&byte, 1, text.bytes, length);
    if (taken == 0)
        return false;
    if (taken < 0)
        text = replacement;
    else
        text.length = static_cast<uint8_t>(length), text.unmapped = false;
    return true;
}

char* put_replacement(char* out)
{
    ++unmapped_bytes;
    std::memcpy(out, replacement.bytes, 3);
    return out + 3;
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
    if (!select_code_page(code_page))
        return false;
    for (int b = 0; b < 256; ++b)
        if (!convert_byte(static_cast<uint8_t>(b), utf8_of[b]))
            single_byte_code_page = false;
    return true;
}

char* convert_double_byte(const uint8_t* in, size_t n, bool last, char* out)
{
    if (carrying && n != 0) {
        // The carried lead byte and the piece's first byte.
        uint8_t pair[2] = {carried, in[0]};
        size_t length = 0;
        int taken = convert_character(pair, 2, out, length);
        carrying = false;
        if (taken <= 0) {
            out = put_replacement(out);
        } else {
            out += length;
            in += taken - 1;
            n -= static_cast<size_t>(taken - 1);
        }
    }
    while (n != 0) {
        size_t length = 0;
        int taken = convert_character(in, n, out, length);
        if (taken == 0) {
            carried = in[0];
            carrying = true;
            break;
        }
        if (taken < 0) {
            out = put_replacement(out);
            taken = 1;
        } else {
            out += length;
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
