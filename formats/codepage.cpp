#include "formats/codepage.h"

#include <cstring>

#include "table/code_pages.h"


namespace {

const Utf8Char replacement = {{'\xEF', '\xBF', '\xBD', 0}, 3, true};

Utf8Char text_of_byte(uint16_t character)
{
    // A lead byte is no character by itself, so its entry in the table is the replacement too.
    if (character == no_character || character == lead_byte)
        return replacement;
    Utf8Char text{{0, 0, 0, 0}, 0, false};
    text.length = static_cast<uint8_t>(put_utf8(character, text.bytes));
    return text;
}

char* put_replacement(TextConversion& text, char* out)
{
    ++text.unmapped;
    std::memcpy(out, replacement.bytes, 3);
    return out + 3;
}

// Converts the character that begins at in (n bytes available) to UTF-8 at
// out. Returns the bytes it took, 0 when the n bytes end inside it, or -1
// when the bytes begin no character of the code page.
int convert_character(const CodePageMap& selected, const uint8_t* in, size_t n, char*& out)
{
    uint16_t character = selected.bytes[in[0]];
    int taken = 1;
    if (character == lead_byte) {
        if (n < 2)
            return 0;
        character = pair_character(selected, in[0], in[1]);
        taken = 2;
    }
    // Nothing has been written and out has not moved, so the caller can put a replacement in the
    // same place.
    if (character == no_character)
        return -1;
    out += put_utf8(character, out);
    return taken;
}

}  // namespace

bool begin_text_conversion(TextConversion& text, unsigned code_page, bool raw)
{
    text.unmapped = 0;
    text.carrying = false;
    text.single_byte = true;
    if (raw) {
        // Raw texts use the same table, each byte being its own text, so writers need no separate
        // path for them.
        for (int b = 0; b < 256; ++b)
            text.utf8_of[b] = Utf8Char{{static_cast<char>(b), 0, 0, 0}, 1, false};
        return true;
    }
    const CodePageMap* map = find_code_page(code_page);
    if (map == nullptr)
        return false;
    text.selected = map;
    text.single_byte = map->pairs == nullptr;
    for (int b = 0; b < 256; ++b)
        text.utf8_of[b] = text_of_byte(map->bytes[b]);
    return true;
}

char* convert_double_byte(TextConversion& text, const uint8_t* in, size_t n, bool last, char* out)
{
    const CodePageMap& selected = *text.selected;
    if (text.carrying && n != 0) {
        // The carried lead byte and the piece's first byte.
        uint8_t pair[2] = {text.carried, in[0]};
        // Two bytes are at hand, so the result is never 0. A valid pair takes 2, of which 1 is
        // from this piece, and in moves by 1. A bad pair replaces only the carried byte, and the
        // piece's first byte is read again below on its own.
        int taken = convert_character(selected, pair, 2, out);
        text.carrying = false;
        if (taken <= 0) {
            out = put_replacement(text, out);
        } else {
            in += taken - 1;
            n -= static_cast<size_t>(taken - 1);
        }
    }
    while (n != 0) {
        int taken = convert_character(selected, in, n, out);
        if (taken == 0) {
            text.carried = in[0];
            text.carrying = true;
            break;
        }
        // One byte is skipped even when a pair was bad, so its second byte can still begin a
        // character.
        if (taken < 0) {
            out = put_replacement(text, out);
            taken = 1;
        }
        in += taken;
        n -= static_cast<size_t>(taken);
    }
    if (last && text.carrying) {
        text.carrying = false;
        out = put_replacement(text, out);
    }
    return out;
}

std::string converted_text(TextConversion& text, const uint8_t* bytes, size_t n)
{
    std::string converted;
    if (text.single_byte) {
        for (size_t i = 0; i < n; ++i)
            converted.append(text.utf8_of[bytes[i]].bytes, text.utf8_of[bytes[i]].length);
        return converted;
    }
    // A byte gives at most 4 bytes of UTF-8, as a lone one that becomes U+FFFD gives 3; the text
    // is cut to its real end afterwards.
    converted.resize(4 * n + 8);
    char* end = convert_double_byte(text, bytes, n, true, converted.data());
    converted.resize(static_cast<size_t>(end - converted.data()));
    return converted;
}

namespace {

// The length of the UTF-8 character at p (n bytes left), or 0 where none begins there.
size_t utf8_length(const unsigned char* p, size_t n)
{
    auto continues = [&](size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < n && p[i] >= low && p[i] <= high;
    };
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return continues(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string valid_utf8(const std::string& bytes, bool no_controls)
{
    std::string text;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_length(p + i, bytes.size() - i);
        bool control = n == 1 && (p[i] < 0x20 || p[i] == 0x7F);
        if (n == 0 || (no_controls && control)) {
            text += "\xEF\xBF\xBD";
            ++i;
        } else {
            text.append(bytes, i, n);
            i += n;
        }
    }
    return text;
}
