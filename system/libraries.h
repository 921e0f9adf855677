// Shared libraries loaded while the program runs, where a feature needs
// one, so that a run without it loads none of that library's own.
#pragma once

#include <string>

// The library of that name (as the system looks for it), or null with
// error saying why.
void* open_shared_library(const char* name, std::string& error);

// Its function of that name, or null.
void* shared_library_symbol(void* library, const char* name);

void close_shared_library(void* library);
