// --list: what a folder holds, as a line of text or a JSON object a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "export/every_type.h"
#include "support/conversion.h"

namespace {

// A folder of a 3.x table, a protected keyed Paradox 7 table with its memo
// file, one whose memo file is missing, and one whose header is damaged.
void make_folder(const TempDir& dir)
{
    // The folder has to be there before the first table is written into it.
    std::filesystem::create_directory(dir / "data");
    write_table(dir / "data/A.DB", mixed_table(3));
    EveryType t = every_type();
    // A copy, so that the key and the protection given to B do not reach C, which is written from
    // t.layout further down.
    TableSpec keyed = t.layout;
    keyed.file_type = 0;
    keyed.encryption = 0x1234;
    // Sets the byte at 0x23 of the header, the count of key fields, to 1. The listing shows it as
    // "1 key field", in the singular.
    keyed.patches = {{0x23, 1}};
    write_table(dir / "data/B.DB", keyed);
    // The memo file is enciphered with the same number as its table, 0x1234.
    write_file(dir / "data/B.MB", enciphered_memo(t.memo.bytes, 0x1234));
    write_table(dir / "data/C.DB", t.layout);
    Bytes damaged = build_table(mixed_table(1));
    // Forty bytes end inside the header, so the table is refused before its records count for
    // anything.
    damaged.resize(40);
    write_file(dir / "data/D.DB", damaged);
}

TEST(ExportList, ALineForEachTable)
{
    TempDir dir;
    make_folder(dir);
    RunResult run = run_export(dir.path, {"--list", "data"});
    EXPECT_EQ(run.status, 1);
    // A folder's tables are named with the platform's separator.
    EXPECT_EQ(run.console,
              native_path("data/A.DB") + ": Paradox 3.0, 3 records, 3 fields, code page 437 (none stated), memo file "
              "not needed, 0 key fields\n" +
              native_path("data/B.DB") + ": Paradox 7, 3 records, 14 fields, code page 1252, protected, memo file found, "
              "1 key field\n" +
              native_path("data/C.DB") + ": Paradox 7, 3 records, 14 fields, code page 1252, memo file missing, 0 key fields\n");
    EXPECT_EQ(run.errors, "dbscribe-export: " + native_path("data/D.DB") + ": invalid table header\n"
                          "dbscribe-export: 1 of 4 tables failed\n");
}

TEST(ExportList, AnObjectForEachTableAsPythonsJsonReadsIt)
{
    TempDir dir;
    make_folder(dir);
    // A is named without its extension and still listed as data/A.DB. The damaged table is not
    // among the arguments, so the status is 0.
    RunResult run = run_export(dir.path, {"--list", "-f", "jsonl", "data/A", "data/B.DB"});
    EXPECT_EQ(run.status, 0) << run.errors;
    write_file(dir / "list.jsonl", text_bytes(run.console));
    // Python parses each line on its own, which fails if an object spans lines. JSON's true and
    // false print as True and False, so a quoted "false" would show up as a difference. The places
    // are printed only where the object has them: Money:BCD:17:2, but Long:LONG:4.
    const char* reader = R"(
import json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    t = json.loads(line)
    fields = ' '.join(f"{f['name']}:{f['type']}:{f['size']}" + (f":{f['places']}" if 'places' in f else '') for f in t['fields'])
    print(t['path'], t['version'], t['records'], t['code_page'], t['code_page_stated'], t['protected'], t['memo_file'], t['key_fields'], fields)
)";
    write_file(dir / "read.py", text_bytes(reader));
    std::string command = "python3 " + dir / "read.py" + " " + dir / "list.jsonl" + " > " + dir / "read.txt";
    // Without this stop a failed reader would leave read.txt empty or absent and the comparison
    // would hide the cause.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir / "read.txt"),
              "data/A.DB 3.0 3 437 False False not needed 0 Name:ALPHA:5 Count:SHORT:2 Value:NUMERIC:8\n"
              "data/B.DB 7 3 1252 True True found 1 Name:ALPHA:8 Short:SHORT:2 Long:LONG:4 Auto:AUTOINC:4 "
              "Date:DATE:4 Flag:LOGICAL:1 Time:TIME:4 Stamp:TIMESTAMP:8 Money:BCD:17:2 Dollar:DOLLAR:8 "
              "Number:NUMERIC:8 Raw:BYTES:3 Notes:MEMO:14 Data:BLOB:12\n");
}

TEST(ExportList, OptionsThatDoNotGoWithIt)
{
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list", "-f", "csv", "T"}, std::vector<std::string>{"--list", "-d", "out", "T"}}) {
        // No table T is written, since the options alone are to settle the outcome. args[2] in the
        // message is "csv" or "out", which tells the two cases apart.
        RunResult run = run_export(dir.path, args);
        EXPECT_EQ(run.status, 2) << args[2];
    }
}

}  // namespace
