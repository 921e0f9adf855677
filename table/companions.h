// What Paradox keeps beside a table besides its records: secondary indexes
// (T.Xnn on one field, T.XGn on several, each with its tree in T.Ynn or
// T.YGn), and in T.VAL the validity checks of its fields and the
// references (referential integrity) from its fields to another table's key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "table/header.h"

struct SecondaryIndex {
    std::string file;  // the .Xnn or .XGn file's path
    std::string name;  // a composite index's own name, or the field's name; in the table's code page
    std::vector<uint16_t> fields;  // positions from 0
    bool composite;
    bool unique;
    bool case_insensitive;
    bool descending;
};

// A value of a check, in the form its field has in a record.
struct CheckValue {
    bool present = false;
    std::vector<uint8_t> bytes;
};

struct FieldCheck {
    uint16_t field;  // position from 0
    bool required;
    CheckValue minimum;
    CheckValue maximum;
    CheckValue default_value;
    std::string picture;  // in the table's code page; empty where there is none
    std::string lookup;   // the lookup table's name; empty where there is none
};

struct TableReference {
    std::string name;              // in the table's code page
    std::vector<uint16_t> fields;  // of this table, positions from 0
    std::string parent;            // the parent table's file name, as stored
    std::vector<uint16_t> parent_fields;  // of the parent, positions from 0
    bool cascade;  // a change of the parent's key goes on into this table; else it is refused
};

struct Companions {
    std::vector<SecondaryIndex> indexes;
    std::vector<FieldCheck> checks;
    std::vector<TableReference> references;
    // A companion file passed over: its path and why, as messages say it.
    std::vector<std::string> notices;
};

// The companion files of the table at table_path whose header is read,
// found among names (the file names of its directory) without regard to
// case. A file that is damaged, of a version not known here, or written for
// an earlier state of the table is passed over with a notice.
Companions read_companions(const std::string& table_path, const std::vector<std::string>& names,
                           const TableHeader& header);

// The names among a directory's names that may be companion files, by the
// base name of their table in upper case, for read_companions to take a
// table's own.
std::map<std::string, std::vector<std::string>> group_companion_names(const std::vector<std::string>& names);

// The base of a stored table name: "primary" of "primary.db" or of "C:\DATA\primary.DB".
std::string stored_table_base(const std::string& stored);
