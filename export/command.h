// dbscribe-export: Paradox tables into csv, tsv and JSON Lines, in UTF-8.
#pragma once

// Runs the command; gives its exit status: 0 when every table was
// exported, 1 when any failed, 2 for a usage error.
int run_export(int argc, char** argv);
