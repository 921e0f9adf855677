// What the number texts of numbers.cpp, fixed_point.cpp, significant.cpp,
// shortest_significant.cpp and integers.cpp share: the column, the scratch
// buffers, the sign, and the texts of infinities, NaNs and other rare values.
#pragma once

#include <cstdint>

constexpr int fixed_width = 17;

// Texts are written backwards from the end of a scratch buffer that starts
// out blank, so that aligning them costs one fixed-size copy. The end lies
// 16 bytes before the buffer's own end.
constexpr int scratch_size = 80;
constexpr int scratch_slack = 16;

// A '-' at out for a negative value; returns where the digits go. Signs
// come and go at random in a column, so no branch decides it.
inline char* put_sign(char* out, bool negative)
{
    *out = '-';
    return out + negative;
}

// Writes the last n digits of value, leading zeros included, ending at p;
// value keeps the digits before them.
char* take_digits_backward(char* p, uint64_t& value, int n);

// Right-aligns the text from start to end of a blank scratch buffer in
// width characters at out, a blank in place of the sign of a non-negative value.
char* put_aligned(char* out, const char* start, const char* end, int width);

// The same for a text made elsewhere, shorter than the scratch buffer.
char* put_padded_text(char* out, const char* start, const char* end, int width);

// Copies a text made in a scratch buffer as a run: the unpadded forms end
// their texts copy_slack bytes before the end of their scratch.
char* put_made(char* out, const char* start, const char* end);

// Infinities and NaNs as glibc spells them, on every platform: "inf",
// "-inf", "nan", "-nan".
char* put_special(char* out, double value);

// A special value right-aligned in width characters as "% 17" aligns it.
char* put_padded_special(char* out, double value, int width);

// "%.15g" and "% 17.15g" of the values that the scaled integer does not
// settle: infinities, NaNs, subnormals and those it cannot round.
char* put_significant_otherwise(char* out, double value);
char* put_padded_significant_otherwise(char* out, double value);
