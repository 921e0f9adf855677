// Other programs run by the tests as their users run them: psql, sqlite3, python3.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs a command, giving its standard output; status its exit status.
inline std::string command_output(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char piece[4096];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, pipe)) > 0;)
        output.append(piece, n);
    status = pclose(pipe);
    return output;
}

// Whether psql reaches a server on its local socket; a test without one
// is skipped, or fails where DBSCRIBE_REQUIRE_POSTGRESQL is set.
inline bool postgresql_answers()
{
    int status = 0;
    command_output("psql -X -q -d postgres -c 'SELECT 1' > /dev/null 2>&1", status);
    return status == 0;
}

#define SKIP_WITHOUT_POSTGRESQL()                                                       \
    do {                                                                                \
        if (!postgresql_answers()) {                                                    \
            if (std::getenv("DBSCRIBE_REQUIRE_POSTGRESQL"))                             \
                FAIL() << "no PostgreSQL server answers psql on its local socket";      \
            GTEST_SKIP() << "no PostgreSQL server answers psql";                        \
        }                                                                               \
    } while (false)

// A new database of the test's own, dropped at the end of the scope.
struct ScratchDatabase {
    std::string name;
    explicit ScratchDatabase(const std::string& tag)
        : name("dbscribe_" + tag + "_" + std::to_string(getpid()))
    {
        int status = 0;
        command_output("dropdb --if-exists " + name + " 2>&1; createdb " + name, status);
    }
    ~ScratchDatabase()
    {
        int status = 0;
        command_output("dropdb --if-exists " + name + " 2>&1", status);
    }
};

// The rows psql prints for a query, unaligned: fields between |, no heading.
inline std::string psql_rows(const std::string& database, const std::string& query, int& status)
{
    char path[] = "/tmp/dbscribe_query_XXXXXX";
    int descriptor = mkstemp(path);
    if (descriptor < 0 || write(descriptor, query.data(), query.size()) != static_cast<ssize_t>(query.size())) {
        status = -1;
        return "";
    }
    close(descriptor);
    std::string rows =
        command_output("psql -X -A -t -v ON_ERROR_STOP=1 -d " + database + " -f " + path + " 2>&1", status);
    unlink(path);
    return rows;
}
