#include "system/libraries.h"

#include <dlfcn.h>

void* open_shared_library(const char* name, std::string& error)
{
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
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
