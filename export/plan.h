// The run's plan: each table of the command line, its output, and the
// names its SQL or its sheet gets.
#pragma once

#include <string>
#include <vector>

#include "export/arguments.h"
#include "export/clashes.h"
#include "export/options.h"
#include "formats/cells.h"

// The dialect that the table's and columns' names follow: PostgreSQL's in
// its SQL text and its database; SQLite's in a database of its own.
Dialect names_dialect();

// The tables in their order, their outputs, and those refused because
// another table is written there already. Each directory is read once, into
// directories, for the case-blind names of all its tables and memo files.
// Into one workbook (-o with xlsx) every table goes, each its own sheet.
std::vector<TableJob> plan_jobs(const CommandLine& line, const std::string& database, DirectoryNames& directories);
