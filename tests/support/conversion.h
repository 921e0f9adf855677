// One conversion of a table made for the test: table T.DB, text file OUT.TXT.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/table_writer.h"

struct Conversion {
    RunResult run;
    std::string text;    // OUT.TXT
    std::string report;  // OUT.STR
};

Conversion convert(const TableSpec& layout, const std::vector<std::string>& options = {});
// With a memo file T.MB beside the table when memo is given.
Conversion convert_bytes(const Bytes& table, const std::vector<std::string>& options = {},
                         const Bytes* memo = nullptr);

// The console of a completed run after the banner: progress lines and final line.
std::string progress_and_final(unsigned long records);

// A table of records numbered from 0: ALPHA 5 "R<n>", SHORT n, NUMERIC n / 4.
TableSpec mixed_table(int records);

// 60 records of mixed_table in block 1, whose chain leads back to it
// before the 100 records the header states.
TableSpec looping_table();

// Its record n in the fixed-width style, mixed_line bytes with CR LF.
std::string mixed_record_text(int n);
constexpr size_t mixed_line = 5 + 6 + 17 + 2;

// One field's expected text, and how the styles show it.
struct FieldText {
    std::string text;
    size_t width;       // of its fixed-width column
    bool right;         // right-aligned in the fixed-width style
    bool quoted;        // quoted in the mixed style
    bool cut = false;   // cut to its column in the fixed-width style
};

// The text file of records with these field texts in output style 0 (fixed
// width) to 4.
std::string styled(const std::vector<std::vector<FieldText>>& records, int style);
