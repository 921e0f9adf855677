// The records of one table going into its output, and what a damaged
// table's salvage kept of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "export/output.h"
#include "export/progress.h"
#include "formats/values.h"
#include "table/chain.h"
#include "table/header.h"

// A UNIQUE index of SQL text, which must know before its statement whether
// the records repeat a value of its fields (blank ones never repeat).
struct UniqueWatch {
    size_t index;                  // of the table's indexes
    std::vector<uint16_t> fields;  // positions
    bool case_insensitive;         // ASCII letters in ALPHA fields are the same in either case
    std::unordered_set<std::string> seen;
    bool repeated = false;
    std::string repeated_bytes;  // the stored bytes of the first value repeated, field after field
};

// How a table's records are walked, and what came of it.
struct ExportPass {
    const ChainPlan* plan;  // a damaged table's blocks to read; null to follow the chain
    uint32_t records;       // written so far
    RecordTally tally;      // memo values lost in a salvage, and blanks
    std::vector<UniqueWatch> unique;  // SQL text: the UNIQUE indexes that the records may break
};

// A signal asked the program to stop: no part of the table stays, and the
// program ends by that signal; or, for one of tables converted at once, its
// table ends (false) and the run ends once they all have.
bool stop_interrupted(Output& output, Progress& progress, const char* table_path, uint32_t done, uint32_t total);

// How a table's export ended.
enum class TableEnd { failed, exported, salvaged_with_losses };

// Writes every record; false after a message, the output still to be dropped.
bool write_records(FILE* table, const TableHeader& header, const std::vector<ExportField>& fields,
                   const std::string& table_name, const char* table_path, Output& output, Progress& progress,
                   ExportPass& pass);

// Says what a salvaged table kept and lost; gives whether anything was lost.
bool tell_salvage(const Messages& to, const char* table_path, const std::string& memo_name, const TableHeader& header,
                  const ExportPass& pass);
