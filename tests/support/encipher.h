// The cipher of password-protected tables run the other way, for tests:
// what Paradox writes for plain bytes under a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Enciphers the data blocks of a table file in place: block n (from 1)
// begins at data_start + (n - 1) * block_size; bytes past the last whole
// piece of 256 stay plain.
void encipher_data_blocks(std::vector<uint8_t>& table, size_t data_start, size_t block_size, uint32_t key);

// A memo file enciphered whole, its header block included.
std::vector<uint8_t> enciphered_memo(std::vector<uint8_t> memo, uint32_t key);
