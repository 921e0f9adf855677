// libpq's functions, found in the library once --postgresql asks for it.
#pragma once

#include <libpq-fe.h>

#include <string>

#define DBSCRIBE_LIBPQ_FUNCTIONS(X)                                                                         \
    X(PQclear) X(PQconnectdbParams) X(PQconninfoFree) X(PQconninfoParse) X(PQerrorMessage) X(PQexec)       \
    X(PQfinish) X(PQfreemem) X(PQgetResult) X(PQgetisnull) X(PQgetvalue) X(PQnfields) X(PQntuples) X(PQputCopyData) X(PQputCopyEnd) X(PQresultErrorField)        \
    X(PQresultStatus) X(PQsetClientEncoding) X(PQsetNoticeProcessor) X(PQstatus) X(PQtransactionStatus)

struct Libpq {
    void* library = nullptr;
#define DBSCRIBE_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    DBSCRIBE_LIBPQ_FUNCTIONS(DBSCRIBE_LIBPQ_MEMBER)
#undef DBSCRIBE_LIBPQ_MEMBER
};

// Loads libpq (libpq.so.5) and finds its functions; false, with error
// saying why, where it cannot.
bool load_libpq(Libpq& pq, std::string& error);
void unload_libpq(Libpq& pq);
