// What a look inside tables (--list) tells of each: a line of text, or a
// JSON object with its fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/values.h"
#include "table/chain.h"
#include "table/header.h"

enum class MemoFileState { found, missing, not_needed };

struct TableFacts {
    std::string path;
    TableHeader header;
    MemoFileState memo;
    ChainPlan chain;  // where the block chain is damaged, and what a salvage keeps
};

// Whether any field keeps its values in the memo file.
bool needs_memo_file(const std::vector<ExportField>& fields);

// "T.DB: Paradox 7, 3 records, 2 fields, code page 1252, memo file found, 1 key field" and a line end;
// for a damaged chain, then ", damaged block chain after 28 of 224 records, past block 3;
// --salvage keeps 196, 28 lost".
std::string facts_line(const TableFacts& facts);

// The same facts and the fields (names in UTF-8) as one line of JSON.
std::string facts_json(const TableFacts& facts, const std::vector<ExportField>& fields);
