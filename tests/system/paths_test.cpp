/*
 * Checks how a path is split into drive, directory, base and extension, and how a new extension
 * takes the place of the last one.
 */
#include <gtest/gtest.h>

#include "system/paths.h"

namespace {

struct PathCase {
    const char* path;
    const char* extension;
    const char* derived;
};

TEST(Paths, ExtensionIsAlwaysReplaced)
{
    const PathCase cases[] = {
        {"CUST", ".DB", "CUST.DB"},
        {"CUST.TXT", ".DB", "CUST.DB"},
        {"CUST.", ".DB", "CUST.DB"},
        {"CUST.DB", ".DB", "CUST.DB"},
        {"C:\\DATA\\CUST.X", ".DB", "C:\\DATA\\CUST.DB"},
        {"C:CUST.X", ".DB", "C:CUST.DB"},
        {"OUT.TXT", ".STR", "OUT.STR"},
        {"OUT", ".STR", "OUT.STR"},
        {"a.b.c", ".STR", "a.b.STR"},
        {"dir.x/OUT", ".STR", "dir.x/OUT.STR"},
        {"dir.x\\OUT", ".STR", "dir.x\\OUT.STR"},
        {"/tmp/a.dir/b\\c.d", ".DB", "/tmp/a.dir/b\\c.DB"},
        {"1:X.Y", ".DB", "1:X.DB"},
        {"dir/", ".DB", "dir/.DB"},
        {".profile", ".DB", ".DB"},
        {"a_very_long_table_name_beyond_eight.extension", ".DB", "a_very_long_table_name_beyond_eight.DB"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(with_extension(c.path, c.extension), c.derived) << c.path;
}

TEST(Paths, SplitGivesFourParts)
{
    PathParts parts = split_path("C:\\DATA/SUB\\CUST.X.Y");
    EXPECT_EQ(parts.drive, "C:");
    EXPECT_EQ(parts.directory, "\\DATA/SUB\\");
    EXPECT_EQ(parts.base, "CUST.X");
    EXPECT_EQ(parts.extension, ".Y");
}

}  // namespace
