// DOS paths: drive, directory, base name and extension.
#pragma once

#include <string>

struct PathParts {
    std::string drive;      // a letter and a colon, or empty
    std::string directory;  // up to and including the last "\" or "/"
    std::string base;
    std::string extension;  // from the last "." of the name, the dot included
};

PathParts split_path(const std::string& path);

// The letters a to z in upper case, as DOS folds names and option letters;
// every other byte as it is.
char fold_letter(char c);

// The names are equal but for the case of their letters, as DOS compares them.
bool same_but_case(const char* a, const char* b);

// The path with its extension, if any, replaced by extension.
std::string with_extension(const std::string& path, const char* extension);
