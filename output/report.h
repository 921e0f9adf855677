// The structure report: each field's name, type and column width.
#pragma once

#include "table/header.h"

// Writes the report to report_path (replacing any file there), titled with
// table_path. A file that cannot be created or written ends the run.
void write_structure_report(const char* report_path, const char* table_path, const TableHeader& header);
