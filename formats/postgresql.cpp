#include "formats/postgresql.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "formats/postgresql_connection.h"
#include "formats/sql.h"
#include "system/process.h"

namespace {

// libpq's messages on one line: each run of line ends, tabs and blanks
// one blank, none at the ends.
std::string one_line(const char* text)
{
    std::string line;
    // Null reads as an empty text. A blank is added only after a character that is not one, so
    // "a\n\t b\n" becomes "a b" once the last blank is taken off below.
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        bool blank = *c == '\n' || *c == '\t' || *c == ' ';
        if (!blank)
            line += *c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    if (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}  // namespace

bool connection_failed(Connection& connection)
{
    const Libpq& pq = connection.pq;
    connection.error = one_line(pq.PQerrorMessage(connection.server));
    if (connection.error.empty())
        connection.error = pq.PQstatus(connection.server) == CONNECTION_BAD ? "the connection to the server was lost"
                                                                          : "the server did not answer";
    return false;
}

// What the server said of a failed statement: its message, the detail
// (the repeated key), and where in COPY's rows it was.
bool statement_failed(Connection& connection, PGresult* result)
{
    const Libpq& pq = connection.pq;
    const char* primary = pq.PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (primary == nullptr) {
        pq.PQclear(result);
        return connection_failed(connection);
    }
    std::string text = one_line(primary);
    const char* detail = pq.PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    const char* context = pq.PQresultErrorField(result, PG_DIAG_CONTEXT);
    if (detail != nullptr)
        text += ": " + one_line(detail);
    if (context != nullptr)
        text += " (" + one_line(context) + ")";
    connection.error = text;
    pq.PQclear(result);
    return false;
}

bool execute(Connection& connection, const std::string& statement, ExecStatusType expected)
{
    const Libpq& pq = connection.pq;
    PGresult* result = pq.PQexec(connection.server, statement.c_str());
    if (result == nullptr)
        return connection_failed(connection);
    if (pq.PQresultStatus(result) != expected)
        return statement_failed(connection, result);
    pq.PQclear(result);
    return true;
}

namespace {

// The results of what was sent, until the last; false where one failed.
bool take_results(Connection& connection)
{
    const Libpq& pq = connection.pq;
    bool succeeded = true;
    while (PGresult* result = pq.PQgetResult(connection.server)) {
        if (succeeded && pq.PQresultStatus(result) != PGRES_COMMAND_OK) {
            succeeded = statement_failed(connection, result);
            continue;
        }
        pq.PQclear(result);
    }
    return succeeded;
}

bool error_code_is(const Libpq& pq, PGresult* result, const char* code)
{
    const char* state = pq.PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state != nullptr && std::strcmp(state, code) == 0;
}

// Gives the table its key: a repeated key, or a blank in a key field, is
// the records breaking it.
bool add_key(Connection& connection, const std::string& name, const std::vector<ExportField>& fields, unsigned keys)
{
    const Libpq& pq = connection.pq;
    PGresult* result = pq.PQexec(connection.server, key_statement(name, fields, keys).c_str());
    if (result == nullptr)
        return connection_failed(connection);
    if (pq.PQresultStatus(result) == PGRES_COMMAND_OK) {
        pq.PQclear(result);
        return true;
    }
    const char* detail = pq.PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    const char* column = pq.PQresultErrorField(result, PG_DIAG_COLUMN_NAME);
    if (error_code_is(pq, result, "23505") && detail != nullptr) {
        connection.key_broken = true;
        connection.error = one_line(detail);
        if (!connection.error.empty() && connection.error.back() == '.')
            connection.error.pop_back();
    } else if (error_code_is(pq, result, "23502") && column != nullptr) {
        connection.key_broken = true;
        connection.error = "a record's " + quoted_identifier(column) + " is blank";
    } else {
        return statement_failed(connection, result);
    }
    pq.PQclear(result);
    return false;
}

// Takes the place of libpq's default, which prints notices to stderr.
void ignore_notice(void*, const char*) {}

}  // namespace

bool postgresql_supported()
{
    return true;
}

bool postgresql_loads(std::string& error)
{
    Libpq pq;
    if (!load_libpq(pq, error))
        return false;
    unload_libpq(pq);
    return true;
}

namespace {

// SQLSTATE 53300, as the server words it: no connection is free now, for
// the server, the role or the database.
bool server_is_full(const char* message)
{
    return std::strstr(message, "too many clients") != nullptr ||
           std::strstr(message, "too many connections") != nullptr ||
           std::strstr(message, "remaining connection slots are reserved") != nullptr;
}

// Connects; where the server has no connection free, tries again, more
// slowly each time, for up to a minute, as other tables end theirs.
PGconn* connect_when_free(const Libpq& pq, const char* const* keywords, const char* const* values)
{
    auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::milliseconds(20);
    for (;;) {
        PGconn* server = pq.PQconnectdbParams(keywords, values, 1);
        if (server == nullptr || pq.PQstatus(server) == CONNECTION_OK || !server_is_full(pq.PQerrorMessage(server)) ||
            std::chrono::steady_clock::now() - start > std::chrono::seconds(60) || stop_signal != 0)
            return server;
        pq.PQfinish(server);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

}  // namespace

namespace {

Connection* connect_postgresql(const Libpq& pq, const std::string& text, bool utf8, std::string& error)
{
    // libpq's complaint of a string it cannot read repeats part of it, which may be a password.
    char* parse_error = nullptr;
    PQconninfoOption* options = pq.PQconninfoParse(text.c_str(), &parse_error);
    pq.PQfreemem(parse_error);
    if (options == nullptr) {
        error = "not a connection string or URI that libpq reads";
        return nullptr;
    }
    pq.PQconninfoFree(options);
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {text.c_str(), "dbscribe-export", nullptr};
    PGconn* server = connect_when_free(pq, keywords, values);
    if (server == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    if (pq.PQstatus(server) != CONNECTION_OK || (utf8 && pq.PQsetClientEncoding(server, "UTF8") != 0)) {
        error = one_line(pq.PQerrorMessage(server));
        pq.PQfinish(server);
        return nullptr;
    }
    // DROP TABLE IF EXISTS tells of a table that is not there.
    pq.PQsetNoticeProcessor(server, ignore_notice, nullptr);
    return new Connection{pq, server, false, false, ""};
}

}  // namespace

Connection* open_postgresql(const std::string& text, bool utf8, std::string& error)
{
    Libpq pq;
    if (!load_libpq(pq, error))
        return nullptr;
    Connection* connection = connect_postgresql(pq, text, utf8, error);
    if (connection == nullptr)
        unload_libpq(pq);
    return connection;
}

void close_postgresql(Connection* connection)
{
    if (connection == nullptr)
        return;
    connection->pq.PQfinish(connection->server);
    unload_libpq(connection->pq);
    delete connection;
}

namespace {

std::string label_without_secrets(const Libpq& pq, const std::string& text)
{
    char* error = nullptr;
    PQconninfoOption* options = pq.PQconninfoParse(text.c_str(), &error);
    // libpq's complaint repeats part of the string, which may be a password.
    if (options == nullptr) {
        pq.PQfreemem(error);
        return "PostgreSQL";
    }
    bool has_secret = false;
    std::string label;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        // libpq marks its secrets, password and sslpassword among them, with dispchar "*".
        if (option->dispchar != nullptr && std::strchr(option->dispchar, '*') != nullptr) {
            has_secret = true;
            continue;
        }
        label += std::string(label.empty() ? "" : " ") + option->keyword + "=" + option->val;
    }
    pq.PQconninfoFree(options);
    return has_secret ? label : text;
}

}  // namespace

std::string connection_label(const std::string& text)
{
    Libpq pq;
    std::string why;
    if (!load_libpq(pq, why))
        return "PostgreSQL";
    std::string label = label_without_secrets(pq, text);
    unload_libpq(pq);
    return label;
}

bool begin_postgresql_table(Connection& connection, const std::string& name, const std::vector<ExportField>& fields,
                            bool replace, bool rows, bool& already_exists, const SqlSchema* schema)
{
    const Libpq& pq = connection.pq;
    already_exists = false;
    connection.key_broken = false;
    if (!execute(connection, "BEGIN"))
        return false;
    if (replace && !execute(connection, "DROP TABLE IF EXISTS " + quoted_identifier(name))) {
        roll_back_postgresql_table(connection);
        return false;
    }
    PGresult* result = pq.PQexec(connection.server, create_table_statement(name, fields, Dialect::postgresql, 0, schema).c_str());
    if (result == nullptr || pq.PQresultStatus(result) != PGRES_COMMAND_OK) {
        already_exists = result != nullptr && error_code_is(pq, result, "42P07");
        if (result != nullptr)
            statement_failed(connection, result);
        else
            connection_failed(connection);
        roll_back_postgresql_table(connection);
        return false;
    }
    pq.PQclear(result);
    if (rows && !execute(connection, copy_statement(name, fields), PGRES_COPY_IN)) {
        roll_back_postgresql_table(connection);
        return false;
    }
    connection.copying = rows;
    return true;
}

bool write_copy_rows(void* context, const char* bytes, size_t n)
{
    auto& connection = *static_cast<Connection*>(context);
    const Libpq& pq = connection.pq;
    while (n != 0) {
        int piece = n < INT_MAX / 2 ? static_cast<int>(n) : INT_MAX / 2;
        if (pq.PQputCopyData(connection.server, bytes, piece) != 1)
            return connection_failed(connection);
        bytes += piece;
        n -= static_cast<size_t>(piece);
    }
    return true;
}

bool commit_postgresql_table(Connection& connection, const std::string& name, const std::vector<ExportField>& fields,
                             unsigned keys, const std::function<void()>& before_commit)
{
    const Libpq& pq = connection.pq;
    if (connection.copying) {
        connection.copying = false;
        if (pq.PQputCopyEnd(connection.server, nullptr) != 1) {
            connection_failed(connection);
            roll_back_postgresql_table(connection);
            return false;
        }
        if (!take_results(connection)) {
            roll_back_postgresql_table(connection);
            return false;
        }
    }
    if (keys != 0 && !add_key(connection, name, fields, keys)) {
        roll_back_postgresql_table(connection);
        return false;
    }
    if (before_commit)
        before_commit();
    if (!execute(connection, "COMMIT")) {
        roll_back_postgresql_table(connection);
        return false;
    }
    return true;
}

void roll_back_postgresql_table(Connection& connection)
{
    const Libpq& pq = connection.pq;
    if (pq.PQstatus(connection.server) != CONNECTION_OK)
        return;
    if (connection.copying) {
        connection.copying = false;
        if (pq.PQputCopyEnd(connection.server, "the table was not exported whole") == 1)
            while (PGresult* result = pq.PQgetResult(connection.server))
                pq.PQclear(result);
    }
    if (pq.PQtransactionStatus(connection.server) != PQTRANS_IDLE) {
        PGresult* result = pq.PQexec(connection.server, "ROLLBACK");
        pq.PQclear(result);
    }
}

const char* postgresql_error(const Connection& connection)
{
    // The pointer holds until the next error is recorded or the connection is closed.
    return connection.error.c_str();
}

bool postgresql_key_broken(const Connection& connection)
{
    return connection.key_broken;
}
