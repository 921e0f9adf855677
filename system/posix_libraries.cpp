#include "system/libraries.h"

#include <dlfcn.h>

void* open_shared_library(const char* name, std::string& error)
{
    // Kept once loaded: every later opening of it is then a count, not a load.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : std::string(name) + ": cannot be loaded";
    }
    return library;
}

void* shared_library_symbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void close_shared_library(void* library)
{
    if (library != nullptr)
        dlclose(library);
}
