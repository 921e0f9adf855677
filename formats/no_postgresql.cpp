// A build without libpq: --postgresql says so and writes nothing.
#include "formats/postgresql.h"

// Completes the type that the header only declares; none is made here, as open_postgresql returns
// nullptr.
struct Connection {};

bool postgresql_supported()
{
    return false;
}

bool postgresql_loads(std::string& error)
{
    error = "built without PostgreSQL support";
    return false;
}

// The reason goes into error, since without a Connection postgresql_error cannot be asked.
Connection* open_postgresql(const std::string&, bool, std::string& error)
{
    error = "built without PostgreSQL support";
    return nullptr;
}

void close_postgresql(Connection*) {}

std::string connection_label(const std::string& connection)
{
    return connection;
}

bool begin_postgresql_table(Connection&, const std::string&, const std::vector<ExportField>&, bool, bool, bool& already_exists,
                            const SqlSchema*)
{
    already_exists = false;
    return false;
}

bool write_copy_rows(void*, const char*, size_t)
{
    return false;
}

bool commit_postgresql_table(Connection&, const std::string&, const std::vector<ExportField>&, unsigned,
                             const std::function<void()>&)
{
    return false;
}

bool run_in_postgresql_table(Connection&, const std::string&)
{
    return false;
}

bool run_postgresql_statement(Connection&, const std::string&)
{
    return false;
}

std::string first_row_in_postgresql(Connection&, const std::string&)
{
    return "";
}

void roll_back_postgresql_table(Connection&) {}

const char* postgresql_error(const Connection&)
{
    return "built without PostgreSQL support";
}

bool postgresql_key_broken(const Connection&)
{
    return false;
}
