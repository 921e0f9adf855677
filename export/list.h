// dbscribe-export --list: a look inside the tables, without their records.
#pragma once

#include "export/arguments.h"
#include "export/options.h"

// Prints a line of facts for each table, or with -f jsonl a JSON object,
// the names of their directories as far as they are read already in
// directories; gives the exit status.
int list_tables(const CommandLine& line, DirectoryNames directories);
