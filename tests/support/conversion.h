// One conversion of a table made for the test: table T.DB, text file OUT.TXT.
#pragma once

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
Conversion convert_bytes(const Bytes& table, const std::vector<std::string>& options = {});

// The console of a completed run after the banner: progress lines and final line.
std::string progress_and_final(unsigned long records);
