/*
 * Takes DOS paths apart as text, without looking at the disk: split_path cuts drive, directory and
 * extension off in turn, leaves the base, and with_extension joins the parts again.
 */
#include "system/paths.h"

PathParts split_path(const std::string& path)
{
    PathParts parts;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    size_t slash = rest.find_last_of("\\/");
    if (slash != std::string::npos) {
        parts.directory = rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
    }
    // The directory is already cut off, so a dot in it does not count: A.B/T has no extension,
    // T.1.DB has .DB.
    size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        parts.extension = rest.substr(dot);
        rest.erase(dot);
    }
    parts.base = rest;
    return parts;
}

bool same_but_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (fold_letter(*a) != fold_letter(*b))
            return false;
    return *a == *b;
}

char fold_letter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string with_extension(const std::string& path, const char* extension)
{
    PathParts parts = split_path(path);
    return parts.drive + parts.directory + parts.base + extension;
}
