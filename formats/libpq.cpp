#include "formats/libpq.h"

#include "system/libraries.h"

bool load_libpq(Libpq& pq, std::string& error)
{
    pq.library = open_shared_library("libpq.so.5", error);
    if (pq.library == nullptr)
        return false;
    bool found = true;
    // Each pointer takes the type of the function libpq-fe.h declares.
#define DBSCRIBE_LIBPQ_FIND(name)                                                              \
    pq.name = reinterpret_cast<decltype(pq.name)>(shared_library_symbol(pq.library, #name)); \
    if (pq.name == nullptr && found) {                                                         \
        error = "libpq.so.5 has no " #name;                                                    \
        found = false;                                                                         \
    }
    DBSCRIBE_LIBPQ_FUNCTIONS(DBSCRIBE_LIBPQ_FIND)
#undef DBSCRIBE_LIBPQ_FIND
    if (!found)
        unload_libpq(pq);
    return found;
}

void unload_libpq(Libpq& pq)
{
    close_shared_library(pq.library);
    pq = Libpq{};
}
