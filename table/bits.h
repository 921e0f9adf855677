// The bits of a value as another type of the same size, as std::bit_cast
// gives them; also where the standard library has no std::bit_cast yet
// (emscripten's libc++ 13).
#pragma once

template <typename To, typename From>
constexpr To bits_as(const From& from)
{
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
