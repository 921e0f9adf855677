// Writes a table's companion files for tests: secondary index files (.Xnn,
// .XGn) and the checks file (.VAL), as Paradox lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/table_writer.h"

// The header byte that the table and its companion files share while they agree.
constexpr size_t change_count_at = 0x2E;

struct IndexFileSpec {
    // The index's fields, then the table's key fields (a SHORT block number is added).
    std::vector<FieldSpec> fields;
    std::vector<uint16_t> numbers;  // of each index field in the table, from 1
    uint8_t file_type = 5;          // 3 or 5 an .Xnn, 6 or 8 an .XGn
    uint8_t indexed_field = 0;      // at 0x15 of an .Xnn
    uint8_t flags = 0;              // 0x01 case-insensitive, 0x10 descending, 0x20 unique
    uint8_t change_count = 0;
    int later_version = 12;
    std::string name;  // an .XGn's own name
};

Bytes build_index_file(const IndexFileSpec& index);

struct CheckSpec {
    int field;  // from 0
    bool required = false;
    Bytes minimum, maximum, default_value;  // stored forms; empty where absent
    std::string picture;
    std::string lookup;
};

struct ReferenceSpec {
    std::string name;
    std::vector<int> fields;  // from 1
    std::string parent;       // "PARENT.DB"
    std::vector<int> parent_fields;  // from 1
    bool cascade = true;
};

struct ChecksFileSpec {
    uint8_t change_count = 0;
    uint8_t version = 0x0B;
    std::vector<FieldSpec> fields;  // the table's, for the footer
    std::vector<CheckSpec> checks;
    std::vector<ReferenceSpec> references;
    // A parent's list of the tables that refer to it, in place of references.
    bool dependants = false;
};

Bytes build_checks_file(const ChecksFileSpec& file);
