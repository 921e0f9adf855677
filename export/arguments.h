// The tables that dbscribe-export's arguments name: tables, directories of
// them, and on Windows wildcards.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "export/messages.h"

// Each argument that names a table, in order: a directory stands for its
// Paradox tables (the files whose names end in .db in any case, in name
// order, not in its subdirectories), and on Windows a wildcard for the
// files it matches. The companion files of tables (memo, index and other
// files of Paradox's) are left out and counted in skipped. The names of
// each directory read go into listed, for names_beside.
using DirectoryNames = std::map<std::string, std::vector<std::string>>;
std::vector<std::string> table_arguments(const std::vector<std::string>& arguments, size_t& skipped,
                                         DirectoryNames& listed);

// Whether the name is that of a companion file of a table: .MB, .PX, .Xnn,
// .Ynn, .VAL, .TV, .FAM or .SET, in any case.
bool is_companion_file(const std::string& name);

// The names of the directory of each path, read once for all its tables.
const std::vector<std::string>& names_beside(const std::string& path, DirectoryNames& listed);

// Opens the table an argument names, its path given in table_path: the
// argument as it is written where a file of that name is there (found
// without regard to case, as DOS found it, among the names of its
// directory), else with .DB or .db appended; null after a message, which
// names the argument as written where it has an extension.
FILE* open_named_table(const std::string& argument, const std::vector<std::string>& names, std::string& table_path,
                       const Messages& to = {});

// The path of the table an argument names, as open_named_table opens it:
// the argument where it is there, else with .DB or .db appended, the
// extension as the directory lists it (.DB where it lists neither).
std::string named_table_path(const std::string& argument, const std::vector<std::string>& names);

// A path as its directory lists it: its file part in the case of the name
// there (biolife.mb for biolife.MB), where one matches without regard to case.
std::string listed_path(const std::string& path, const std::vector<std::string>& names);

// The memo file of the table at table_path, named as its directory lists it.
std::string listed_memo_path(const std::string& table_path, const std::vector<std::string>& names);
