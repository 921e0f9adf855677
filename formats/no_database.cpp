// A build without SQLite: --sqlite says so and writes nothing.
#include "formats/database.h"

bool database_supported()
{
    return false;
}

// Leaves the Database as it is; the reason comes from database_error.
bool open_database(Database&, const std::string&)
{
    return false;
}

// True, because nothing was opened and no file is left to remove.
bool close_database(Database&)
{
    return true;
}

bool begin_database_table(Database&, const std::string&, const std::vector<ExportField>&, bool, unsigned, bool& already_exists,
                          const SqlSchema*)
{
    already_exists = false;
    return false;
}

CellFault insert_gathered_row(Database&, const Cells&, const std::vector<ExportField>&, unsigned)
{
    return CellFault::database_failed;
}

bool write_inserted_blob(Database&, const std::string&, const std::string&, uint64_t, const std::function<bool(uint8_t*, size_t)>&)
{
    return false;
}

bool run_in_database_table(Database&, const std::string&)
{
    return false;
}

std::string first_row_in_database(Database&, const std::string&)
{
    return "";
}

bool commit_database_table(Database&)
{
    return false;
}

// No table can have been begun, so there is nothing to undo.
void roll_back_database_table(Database&) {}

const char* database_error(const Database&)
{
    return "built without SQLite support";
}
