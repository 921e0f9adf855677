/*
 * Turns one character at a time from a table's code page into UTF-8, through the Windows API or
 * iconv. select_code_page keeps its choice in a file-wide variable that convert_character reads,
 * so the selection belongs before the first conversion. A failed selection leaves the earlier one
 * in force.
 */
#include "system/codepages.h"

#if defined(_WIN32)
#include <windows.h>

namespace {

UINT selected = 0;

// A character is one byte or, after a lead byte, two.
size_t character_length(uint8_t first)
{
    return IsDBCSLeadByteEx(selected, first) ? 2 : 1;
}

}  // namespace

bool select_code_page(unsigned code_page)
{
    CPINFO info;
    if (!GetCPInfo(code_page, &info))
        return false;
    selected = code_page;
    return true;
}

int convert_character(const uint8_t* in, size_t n, char* out, size_t& out_length)
{
    size_t length = character_length(in[0]);
    if (n < length)
        return 0;
    wchar_t wide[2];
    // MB_ERR_INVALID_CHARS makes bytes without a character fail here, which gives -1, instead of
    // being replaced by a default character.
    int units = MultiByteToWideChar(selected, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in),
                                    static_cast<int>(length), wide, 2);
    if (units <= 0)
        return -1;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, out, 4, nullptr, nullptr);
    if (bytes <= 0)
        return -1;
    out_length = static_cast<size_t>(bytes);
    return static_cast<int>(length);
}

#else
#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

iconv_t converter = reinterpret_cast<iconv_t>(-1);

}  // namespace

bool select_code_page(unsigned code_page)
{
    iconv_t opened = iconv_open("UTF-8", ("CP" + std::to_string(code_page)).c_str());
    if (opened == reinterpret_cast<iconv_t>(-1))
        return false;
    if (converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter);
    converter = opened;
    return true;
}

int convert_character(const uint8_t* in, size_t n, char* out, size_t& out_length)
{
    // A character of the DOS and Windows code pages takes at most two bytes;
    // fed one byte more at a time, iconv tells where it ends.
    size_t most = n < 4 ? n : 4;
    for (size_t length = 1; length <= most; ++length) {
        // Puts the converter back in its initial state, so that a shorter attempt leaves nothing
        // behind for this one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* from = const_cast<char*>(reinterpret_cast<const char*>(in));
        size_t from_left = length;
        char* to = out;
        size_t to_left = 4;
        if (iconv(converter, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1) && from_left == 0) {
            out_length = static_cast<size_t>(to - out);
            return static_cast<int>(length);
        }
        // EINVAL is iconv's word for input that ends inside a character, so one more byte is
        // tried.
        if (errno != EINVAL)
            return -1;
    }
    // With n = 1 and a lead byte the caller has to bring more bytes, hence 0; four bytes without
    // an end are no character.
    return most < 4 ? 0 : -1;
}
#endif
