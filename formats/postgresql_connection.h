// The connection to PostgreSQL and the helpers of its statements; for the
// files of formats/ that talk to the server.
#pragma once

#include <string>

#include "formats/libpq.h"

struct Connection {
    Libpq pq;
    PGconn* server;
    bool copying;  // COPY's rows are being sent
    bool key_broken;
    std::string error;
};

// Keeps libpq's message of a failed connection; false.
bool connection_failed(Connection& connection);

// Keeps what the server said of a failed statement, clearing its result; false.
bool statement_failed(Connection& connection, PGresult* result);

// Runs the statement; false where it did not end as expected.
bool execute(Connection& connection, const std::string& statement, ExecStatusType expected = PGRES_COMMAND_OK);
