// The stored value of a field, from its bytes in the record, and the pieces of text
// that the field writers of every style share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "output/date.h"
#include "output/style.h"
#include "output/writers.h"
#include "table/copy.h"
#include "table/header.h"
#include "table/values.h"

// Tables of Paradox 4 and later: their own types, and integers in their own form.
extern bool later_table;

// Lengths of the style's prefix and suffix, taken once per conversion.
extern size_t prefix_length;
extern size_t suffix_length;

// copy_slack blanks.
extern const std::array<char, copy_slack> blank_run;

// Numeric fields whose first two stored bytes are zero hold no value.
inline bool is_blank(const uint8_t* stored)
{
    return stored[0] == 0 && stored[1] == 0;
}

inline int16_t short_value(const uint8_t* stored, bool later = later_table)
{
    if (is_blank(stored))
        return 0;
    return static_cast<int16_t>(decoded_integer<uint16_t>(stored, later));
}

// Every pattern but all zero bytes is a LONG value, -2,147,483,000 (stored
// 00 00 02 88) included, so only that one is blank.
inline int32_t long_value(const uint8_t* stored)
{
    uint32_t pattern;
    std::memcpy(&pattern, stored, sizeof pattern);
    if (pattern == 0)
        return 0;
    return static_cast<int32_t>(decoded_integer<uint32_t>(stored, true));
}

inline double double_value(const uint8_t* stored)
{
    return is_blank(stored) ? 0.0 : decoded_double(stored);
}

// The day number of a DATE that is not blank.
inline int32_t stored_day(const uint8_t* stored, bool later = later_table)
{
    return static_cast<int32_t>(decoded_integer<uint32_t>(stored, later));
}

// A text that fills its field has no terminating zero. Eight bytes are
// looked at a time; a record has room behind its last field for that.
inline size_t alpha_length(const uint8_t* stored, uint8_t size)
{
    for (size_t at = 0; at < size; at += 8) {
        uint64_t word;
        std::memcpy(&word, stored + at, sizeof word);
        uint64_t zeros = (word - 0x0101010101010101) & ~word & 0x8080808080808080;
        if (zeros != 0) {
            size_t n = at + static_cast<size_t>(__builtin_ctzll(zeros)) / 8;
            return n < size ? n : size;
        }
    }
    return size;
}

// Every field's space has copy_slack bytes to spare, so its bytes go as runs.
inline char* put_bytes(char* p, const void* bytes, size_t n)
{
    return copy_run(p, bytes, n);
}

inline char* put_blanks(char* p, size_t n)
{
    if (n <= copy_slack)
        return copy_run(p, blank_run.data(), n);
    std::memset(p, ' ', n);
    return p + n;
}

inline bool is_binary(int16_t type)
{
    return type == BLOB || type == OLE || type == GRAPHIC;
}

// A LOGICAL or BCD value is blank when its first byte is zero.
inline bool is_blank_byte(const uint8_t* stored)
{
    return stored[0] == 0;
}

// Left-aligns the text from start to end in width characters.
inline char* fill_to(char* start, char* end, size_t width)
{
    size_t n = static_cast<size_t>(end - start);
    return n < width ? put_blanks(end, width - n) : end;
}

// text has copy_slack bytes readable, p room for them past the text.
inline char* put_right_aligned(char* p, const char* text, size_t n, size_t width)
{
    if (n < width)
        p = put_blanks(p, width - n);
    return copy_run(p, text, n);
}

// Copies a memo or binary value from wherever it is, in pieces through a
// fixed buffer, as it is or in hexadecimal, and at most limit characters of
// it; returns where the field's text goes on, with room to spare for the
// padding of its column and the suffix, and the characters written in shown.
char* put_memo_value(MemoReader& memo, char* p, const uint8_t* stored, int16_t type, uint8_t size, size_t limit, RecordText& out,
                     size_t& shown);

// A type code this table cannot have ends the run at the field's start.
[[noreturn]] char* undefined_text(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out);
