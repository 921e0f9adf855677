// The statements of a table's schema after its rows, each of which may
// fail alone, and the queries that say why.
#include "formats/postgresql.h"
#include "formats/postgresql_connection.h"
#include "formats/schema_sql.h"

bool run_in_postgresql_table(Connection& connection, const std::string& statement)
{
    if (!execute(connection, "SAVEPOINT schema_statement"))
        return false;
    if (execute(connection, statement))
        return execute(connection, "RELEASE SAVEPOINT schema_statement");
    std::string error = connection.error;
    execute(connection, "ROLLBACK TO SAVEPOINT schema_statement");
    connection.error = error;
    return false;
}

bool run_postgresql_statement(Connection& connection, const std::string& statement)
{
    return execute(connection, statement);
}

std::string first_row_in_postgresql(Connection& connection, const std::string& query)
{
    const Libpq& pq = connection.pq;
    PGresult* result = pq.PQexec(connection.server, query.c_str());
    std::string row;
    if (result != nullptr && pq.PQresultStatus(result) == PGRES_TUPLES_OK && pq.PQntuples(result) > 0)
        for (int i = 0; i < pq.PQnfields(result); ++i)
            row += (i == 0 ? "" : ", ") +
                   (pq.PQgetisnull(result, 0, i) ? std::string("NULL") : string_literal(pq.PQgetvalue(result, 0, i)));
    if (result != nullptr)
        pq.PQclear(result);
    return row;
}
