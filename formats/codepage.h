// Texts of a table into UTF-8: from its code page through a table of 256
// entries made once per table, or, for the code pages whose characters
// take two bytes, character by character through the page's map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The UTF-8 text of one byte of a single-byte code page.
struct Utf8Char {
    char bytes[4];
    uint8_t length;
    bool unmapped;  // the code page has no character for the byte: U+FFFD
};

struct CodePageMap;

// How one table's texts are converted, and what the conversion met.
struct TextConversion {
    bool single_byte = true;  // the code page has one byte a character, or the texts stay raw
    Utf8Char utf8_of[256];    // each byte's UTF-8 text, when single_byte
    const CodePageMap* selected = nullptr;
    uint8_t carried = 0;  // the lead byte of a character that the last piece ended inside
    bool carrying = false;
    // Bytes that the code page does not map, written as U+FFFD, since the
    // conversion began; the writers of single-byte texts count them too.
    unsigned long unmapped = 0;
};

// Chooses how the texts of the next table are converted: from code_page,
// or with raw, not at all (each byte as it is). False when the program
// has no map of the code page.
bool begin_text_conversion(TextConversion& text, unsigned code_page, bool raw);

// Converts the next n bytes of a text of a code page of two-byte
// characters to UTF-8 at out (room for 4 bytes a byte); a character that
// the piece ends inside waits for the next piece, or, with last, becomes
// U+FFFD. Returns the end of the UTF-8 written.
char* convert_double_byte(TextConversion& text, const uint8_t* in, size_t n, bool last, char* out);

// A whole text (a field's name, say) in UTF-8.
std::string converted_text(TextConversion& text, const uint8_t* bytes, size_t n);

// A name from the file system (a table's, say) as valid UTF-8: each byte
// that begins no UTF-8 character becomes U+FFFD, and with no_controls so
// does each control character, so that the name stays on one line.
std::string valid_utf8(const std::string& bytes, bool no_controls = false);
