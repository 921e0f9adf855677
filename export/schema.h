// What the export does with the tables' companion files: their notices,
// and the tables that their references name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "export/messages.h"
#include "export/options.h"
#include "table/companions.h"

// The companion names of each directory's tables, grouped once a directory
// (group_companion_names), by the directory's list of names.
using DirectoryCompanions = std::map<const std::vector<std::string>*, std::map<std::string, std::vector<std::string>>>;

// Groups the names of a directory, once.
void group_companions(const std::vector<std::string>& names, DirectoryCompanions& grouped);

// The names of the table's companion files among the grouped names of its
// directory; none where the directory was not grouped.
std::vector<std::string> companion_names(const std::string& table_path, const std::vector<std::string>& names,
                                         const DirectoryCompanions& grouped);

// Tells why each companion file passed over was, unless quiet.
void tell_companion_notices(const Messages& to, const Companions& schema, bool quiet);

// The path of the table that a reference names (its base name, .DB in any
// case) among names, the file names of the directory at directory; empty
// where there is none.
std::string parent_table_path(const TableReference& reference, const std::string& directory,
                              const std::vector<std::string>& names);

// The field names in UTF-8 of the table at path, and where keys is given
// the number of its key fields; empty where it cannot be read.
std::vector<std::string> table_field_names(const CommandLine& line, const std::string& path, unsigned* keys = nullptr);
