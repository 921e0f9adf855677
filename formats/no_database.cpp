// A build without SQLite: --sqlite says so and writes nothing.
#include "formats/database.h"

bool database_supported()
{
    return false;
}

bool open_database(const std::string&)
{
    return false;
}

bool close_database()
{
    return true;
}

bool begin_database_table(const std::string&, const std::vector<ExportField>&, bool, unsigned, bool& already_exists)
{
    already_exists = false;
    return false;
}

CellFault insert_gathered_row(const Cells&, const std::vector<ExportField>&, unsigned)
{
    return CellFault::database_failed;
}

bool write_inserted_blob(const std::string&, const std::string&, uint64_t, const std::function<bool(uint8_t*, size_t)>&)
{
    return false;
}

bool commit_database_table()
{
    return false;
}

void roll_back_database_table() {}

const char* database_error()
{
    return "built without SQLite support";
}
