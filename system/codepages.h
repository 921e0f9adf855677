// The platform's converters from the DOS and Windows code pages of tables
// to UTF-8: iconv on POSIX systems, the Windows API on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes code_page the one that convert_character converts from; false
// when the platform does not know it.
bool select_code_page(unsigned code_page);

// Converts the character that begins at in (n bytes available) into UTF-8
// at out (room for 4 bytes), giving its length in out_length. Returns the
// bytes the character took, 0 when the n bytes end inside it, or -1 when
// the first byte begins no character of the code page.
int convert_character(const uint8_t* in, size_t n, char* out, size_t& out_length);
