// A fuzzer's input as a table and its memo file: the table's length (4
// bytes, little-endian), the table, then the memo file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

inline void write_fuzz_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

struct FuzzInput {
    const uint8_t* table;
    size_t table_size;
    const uint8_t* memo;
    size_t memo_size;
};

// The input's table and memo file; false for one too short to hold a length.
inline bool split_fuzz_input(const uint8_t* data, size_t size, FuzzInput& input)
{
    uint32_t table_size;
    if (size < sizeof table_size)
        return false;
    std::memcpy(&table_size, data, sizeof table_size);
    size_t table_bytes = table_size < size - 4 ? table_size : size - 4;
    input = {data + 4, table_bytes, data + 4 + table_bytes, size - 4 - table_bytes};
    return true;
}

// Writes the input's table to table_path (a name ending in .DB) and its
// memo file beside it; false for an input too short to hold a length.
inline bool write_fuzz_input(const std::string& table_path, const uint8_t* data, size_t size)
{
    FuzzInput input;
    if (!split_fuzz_input(data, size, input))
        return false;
    write_fuzz_file(table_path, input.table, input.table_size);
    write_fuzz_file(table_path.substr(0, table_path.size() - 3) + ".MB", input.memo, input.memo_size);
    return true;
}
