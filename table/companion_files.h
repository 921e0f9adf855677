// The parts of reading companion files that their readers share; for table/ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table/companions.h"
#include "table/header.h"

// The header byte that Paradox counts up as the table changes, which its
// companion files copy: one that differs was written for another state.
constexpr size_t change_count_offset = 0x2E;

// Reads the checks and references of the .VAL file at path into found, or
// a notice saying why it is passed over.
void read_checks_file(const std::string& path, const TableHeader& header, Companions& found);
