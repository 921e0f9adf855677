#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "export/every_type.h"
#include "formats/shortest.h"
#include "formats/values.h"
#include "support/conversion.h"

namespace {

struct Exported {
    RunResult run;
    std::string output;  // what went to standard output
};

Exported export_of(const TableSpec& layout, const std::vector<std::string>& options, const Bytes* memo = nullptr)
{
    TempDir dir;
    write_table(dir / "T.DB", layout);
    if (memo)
        write_file(dir / "T.MB", *memo);
    std::vector<std::string> args = options;
    args.push_back("T");
    RunResult run = run_export(dir.path, args);
    return Exported{run, run.console};
}

// The names of the files in dir.
std::set<std::string> listing(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ExportFormats, EveryTypeInEveryFormat)
{
    EveryType t = every_type();
    std::string data_hex = hex(counting_bytes(20, 1));
    Exported csv = export_of(t.layout, {}, &t.memo.bytes);
    EXPECT_EQ(csv.run.status, 0) << csv.run.errors;
    EXPECT_EQ(csv.run.errors, "");
    EXPECT_EQ(csv.output,
              "Name,Short,Long,Auto,Date,Flag,Time,Stamp,Money,Dollar,Number,Raw,Notes,Data\r\n"
              "Oak,-5,-2147483647,2147483647,1992-03-15,true,00:00:00,1992-03-15 12:34:56.789,123.45,-12.5,2.5,00ABFF,"
              "shrt,0102\r\n"
              ",,,,,,,,,,,,,\r\n"
              "Pine,32767,-1,1,2000-01-01,false,23:59:59.999,2000-01-01 00:00:00,-0.05,0,-100000000000000000000,123456,"
              "\"He said \"\"hi\"\", then\r\nleft\twith a \\ and more text\"," + data_hex + "\r\n");

    Exported tsv = export_of(t.layout, {"-f", "tsv", "--null", "NULL"}, &t.memo.bytes);
    EXPECT_EQ(tsv.run.status, 0) << tsv.run.errors;
    EXPECT_EQ(tsv.output,
              "Name\tShort\tLong\tAuto\tDate\tFlag\tTime\tStamp\tMoney\tDollar\tNumber\tRaw\tNotes\tData\n"
              "Oak\t-5\t-2147483647\t2147483647\t1992-03-15\ttrue\t00:00:00\t1992-03-15 12:34:56.789\t123.45\t-12.5\t2.5\t"
              "00ABFF\tshrt\t0102\n"
              "NULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\n"
              "Pine\t32767\t-1\t1\t2000-01-01\tfalse\t23:59:59.999\t2000-01-01 00:00:00\t-0.05\t0\t-100000000000000000000\t123456\t"
              "He said \"hi\", then\\r\\nleft\\twith a \\\\ and more text\t" + data_hex + "\n");

    Exported jsonl = export_of(t.layout, {"--format=jsonl"}, &t.memo.bytes);
    EXPECT_EQ(jsonl.run.status, 0) << jsonl.run.errors;
    EXPECT_EQ(jsonl.output,
              "{\"Name\":\"Oak\",\"Short\":-5,\"Long\":-2147483647,\"Auto\":2147483647,\"Date\":\"1992-03-15\","
              "\"Flag\":true,\"Time\":\"00:00:00\",\"Stamp\":\"1992-03-15 12:34:56.789\",\"Money\":123.45,"
              "\"Dollar\":-12.5,\"Number\":2.5,\"Raw\":\"AKv/\",\"Notes\":\"shrt\",\"Data\":\"AQI=\"}\n"
              "{\"Name\":null,\"Short\":null,\"Long\":null,\"Auto\":null,\"Date\":null,\"Flag\":null,\"Time\":null,"
              "\"Stamp\":null,\"Money\":null,\"Dollar\":null,\"Number\":null,\"Raw\":null,\"Notes\":null,\"Data\":null}\n"
              "{\"Name\":\"Pine\",\"Short\":32767,\"Long\":-1,\"Auto\":1,\"Date\":\"2000-01-01\",\"Flag\":false,"
              "\"Time\":\"23:59:59.999\",\"Stamp\":\"2000-01-01 00:00:00\",\"Money\":-0.05,\"Dollar\":0,"
              "\"Number\":-100000000000000000000,\"Raw\":\"EjRW\",\"Notes\":\"He said \\\"hi\\\", then\\r\\nleft\\twith a \\\\ and more text\","
              "\"Data\":\"AQgPFh0kKzI5QEdOVVxjanF4f4Y=\"}\n");

    Exported bare = export_of(t.layout, {"--no-header", "-q"}, &t.memo.bytes);
    EXPECT_EQ(bare.output.substr(0, 7), "Oak,-5,");
}

struct ValueCase {
    int type;
    int size;
    Bytes stored;
    const char* csv;
    const char* json;
};

TEST(ExportFormats, ValuesAtTheirLimits)
{
    const ValueCase cases[] = {
        {2, 4, later_long(1), "0001-01-01", "\"0001-01-01\""},
        {2, 4, later_long(3652059), "9999-12-31", "\"9999-12-31\""},
        {2, 4, later_long(3652060), "+10000-01-01", "\"+10000-01-01\""},
        {2, 4, later_long(-366), "-0001-12-31", "\"-0001-12-31\""},
        {20, 4, later_long(-1), "-00:00:00.001", "\"-00:00:00.001\""},
        {20, 4, later_long(100 * 3600000 + 10), "100:00:00.010", "\"100:00:00.010\""},
        {6, 8, number(0.1), "0.1", "0.1"},
        {6, 8, number(1.0 / 3), "0.3333333333333333", "0.3333333333333333"},
        {6, 8, number(5e-324), "5e-324", "5e-324"},
        {6, 8, number(-0.0), "0", "0"},
        {6, 8, number(NAN), "NaN", "null"},
        {6, 8, number(-INFINITY), "-Infinity", "null"},
        {23, 32, bcd("12345678901234567890123456789012", 32, true), "-0.12345678901234567890123456789012",
         "-0.12345678901234567890123456789012"},
        {23, 6, record({Bytes{0x06}, Bytes(16, 0)}), "", "null"},
        {23, 6, record({Bytes{0xC6}, Bytes(16, 0)}), "0.000000", "0.000000"},
        {23, 2, Bytes{0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xAF}, "1.AF", "\"1.AF\""},
        {24, 3, Bytes{0, 0, 0}, "", "null"},
        {24, 3, Bytes{0, 0, 1}, "000001", "\"AAAB\""},
        {4, 4, Bytes{0x00, 0x00, 0x02, 0x88}, "-2147483000", "-2147483000"},
        {9, 1, Bytes{0x42}, "true", "true"},
    };
    for (const ValueCase& c : cases) {
        TableSpec layout;
        layout.later_version = 12;
        layout.fields = {{c.type, c.size, "V"}};
        layout.records = {c.stored};
        Exported csv = export_of(layout, {"--no-header", "-q"});
        EXPECT_EQ(csv.run.status, 0) << c.csv;
        // A record's lone empty field is quoted, so that it is no empty line.
        EXPECT_EQ(csv.output, (*c.csv != '\0' ? std::string(c.csv) : "\"\"") + "\r\n");
        Exported json = export_of(layout, {"-f", "jsonl", "-q"});
        EXPECT_EQ(json.output, "{\"V\":" + std::string(c.json) + "}\n");
    }
}

TEST(ExportFormats, ThreeXTablesDecodeIntegersAsParadoxStoresThem)
{
    // 7F FB is -5 as Paradox stores it (dbscribe keeps -32,764 for 3.x tables).
    TableSpec layout;
    layout.fields = {{3, 2, "S"}, {2, 4, "D"}, {1, 4, "A"}};
    layout.records = {record({Bytes{0x7F, 0xFB}, later_long(730120), alpha("x", 4)})};
    Exported csv = export_of(layout, {});
    EXPECT_EQ(csv.output, "S,D,A\r\n-5,2000-01-01,x\r\n");
}

TEST(ExportFormats, RepeatedNamesGetNumberedKeys)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 2, "A"}, {1, 2, "A"}, {1, 2, "B"}, {1, 2, "A"}};
    layout.records = {record({alpha("1", 2), alpha("2", 2), alpha("3", 2), alpha("4", 2)})};
    EXPECT_EQ(export_of(layout, {"-f", "jsonl"}).output, "{\"A\":\"1\",\"A_2\":\"2\",\"B\":\"3\",\"A_3\":\"4\"}\n");
    EXPECT_EQ(export_of(layout, {}).output, "A,A,B,A\r\n1,2,3,4\r\n");
}

TEST(ExportFormats, EmptyTable)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 2, "A,B"}, {3, 2, "C\"D"}};
    EXPECT_EQ(export_of(layout, {}).output, "\"A,B\",\"C\"\"D\"\r\n");
    EXPECT_EQ(export_of(layout, {"-f", "jsonl"}).output, "");
    EXPECT_EQ(export_of(layout, {"-f", "tsv"}).output, "A,B\tC\"D\n");
}

// What iconv makes of each byte on its own, U+FFFD where it maps none.
std::string iconv_of_bytes(const std::string& code_page, int from, int to)
{
    std::string text;
    TempDir dir;
    for (int b = from; b <= to; ++b) {
        write_file(dir / "byte", Bytes{static_cast<uint8_t>(b)});
        std::string command = "iconv -f " + code_page + " -t UTF-8 " + dir / "byte" + " > " + dir / "utf8" + " 2>/dev/null";
        bool converted = std::system(command.c_str()) == 0;
        text += converted ? read_file(dir / "utf8") : "\xEF\xBF\xBD";
    }
    return text;
}

TEST(ExportCodePages, KnownCharactersOnEveryPlatform)
{
    struct KnownCase {
        int code_page;
        uint8_t byte;
        const char* utf8;
    };
    const KnownCase cases[] = {
        {437, 0x81, "\xC3\xBC"}, {437, 0xE1, "\xC3\x9F"},     {850, 0x9B, "\xC3\xB8"},
        {866, 0x80, "\xD0\x90"}, {1252, 0x80, "\xE2\x82\xAC"}, {1251, 0xC0, "\xD0\x90"},
        {1255, 0xF9, "\xD7\xA9"}, {1258, 0xC3, "\xC4\x82"},
    };
    for (const KnownCase& c : cases) {
        TableSpec layout;
        layout.fields = {{1, 3, "T"}};
        layout.records = {Bytes{'a', c.byte, 'z'}};
        Exported e = export_of(layout, {"--no-header", "--codepage", std::to_string(c.code_page)});
        EXPECT_EQ(e.run.status, 0) << c.code_page;
        EXPECT_EQ(e.output, std::string("a") + c.utf8 + "z\r\n") << c.code_page;
    }
}

TEST(ExportCodePages, BytesAbove127AsIconvConvertsThem)
{
    Bytes high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.push_back(static_cast<uint8_t>(b));
    struct CodePageCase {
        const char* option;
        int code_page;  // 0: none given
        int header_code_page;  // 0: a 3.x table, whose header names none
        const char* iconv_name;
        unsigned long unmapped;
    };
    // --codepage is for the tables whose header names none, --force-codepage for every one.
    const CodePageCase cases[] = {
        {"", 0, 0, "CP437", 0},
        {"--codepage", 850, 0, "CP850", 0},
        {"--force-codepage", 866, 437, "CP866", 0},
        {"--codepage", 866, 1252, "CP1252", 5},
        {"--force-codepage", 850, 0, "CP850", 0},
        {"", 0, 1252, "CP1252", 5},
        {"", 0, 850, "CP850", 0},
    };
    for (const CodePageCase& c : cases) {
        TableSpec layout;
        if (c.header_code_page != 0) {
            layout.later_version = 12;
            layout.code_page = static_cast<uint16_t>(c.header_code_page);
        }
        layout.fields = {{1, 128, "T\x81"}};
        layout.records = {high};
        std::vector<std::string> options = {"-f", "jsonl"};
        if (c.code_page != 0) {
            options.push_back(c.option);
            options.push_back(std::to_string(c.code_page));
        }
        Exported e = export_of(layout, options);
        EXPECT_EQ(e.run.status, 0) << c.iconv_name;
        std::string key = "T" + iconv_of_bytes(c.iconv_name, 0x81, 0x81);
        EXPECT_EQ(e.output, "{\"" + key + "\":\"" + iconv_of_bytes(c.iconv_name, 0x80, 0xFF) + "\"}\n") << c.iconv_name;
        std::string notice = c.unmapped == 0 ? "" :
            "dbscribe-export: T.DB: " + std::to_string(c.unmapped + (c.code_page == 0 ? 0 : 0)) +
            " bytes that the code page does not map were written as U+FFFD\n";
        EXPECT_EQ(e.run.errors, notice) << c.iconv_name;
    }

    TableSpec layout;
    layout.fields = {{1, 128, "T"}};
    layout.records = {high};
    Exported raw = export_of(layout, {"--raw", "--no-header"});
    EXPECT_EQ(raw.output, std::string(high.begin(), high.end()) + "\r\n");
    Exported unknown = export_of(layout, {"--codepage", "9"});
    EXPECT_EQ(unknown.run.status, 1);
    EXPECT_EQ(unknown.run.errors, "dbscribe-export: T.DB: code page 9 is not known here\n");
}

TEST(ExportCodePages, AMixedFolderInOneRun)
{
    TempDir dir;
    TableSpec old_table;
    old_table.fields = {{1, 3, "T"}};
    old_table.records = {Bytes{'a', 0x80, 'z'}};
    TableSpec new_table = old_table;
    new_table.later_version = 12;
    new_table.code_page = 1252;
    write_table(dir / "OLD.DB", old_table);
    write_table(dir / "NEW.DB", new_table);
    RunResult given = run_export(dir.path, {"--codepage", "866", "-d", "out", "OLD", "NEW"});
    EXPECT_EQ(given.status, 0) << given.errors;
    EXPECT_EQ(read_file(dir / "out/OLD.csv"), "T\r\na\xD0\x90z\r\n");
    EXPECT_EQ(read_file(dir / "out/NEW.csv"), "T\r\na\xE2\x82\xACz\r\n");
    RunResult forced = run_export(dir.path, {"--force-codepage", "866", "-d", "forced", "OLD", "NEW"});
    EXPECT_EQ(forced.status, 0) << forced.errors;
    EXPECT_EQ(read_file(dir / "forced/OLD.csv"), "T\r\na\xD0\x90z\r\n");
    EXPECT_EQ(read_file(dir / "forced/NEW.csv"), "T\r\na\xD0\x90z\r\n");
}

TEST(ExportFiles, SeveralTablesIntoADirectoryADamagedOneAmongThem)
{
    TempDir dir;
    write_table(dir / "a.db", mixed_table(3));
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "c.DB", mixed_table(2));
    RunResult run = run_export(dir.path, {"-d", "out", "a", "B.db", "c", "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: B.db: damaged block chain after 60 of 100 records\n"
                          "dbscribe-export: 1 of 3 tables failed\n");
    EXPECT_EQ(listing(dir / "out"), (std::set<std::string>{"a.csv", "c.csv"}));
    EXPECT_EQ(read_file(dir / "out/c.csv"), "Name,Count,Value\r\nR0,0,0\r\nR1,1,0.25\r\n");
    EXPECT_EQ(read_file(dir / "out/a.csv").substr(0, 18), "Name,Count,Value\r\n");

    RunResult json = run_export(dir.path, {"-d", "out", "-f", "jsonl", "a"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(read_file(dir / "out/a.jsonl"), "{\"Name\":\"R0\",\"Count\":0,\"Value\":0}\n"
                                             "{\"Name\":\"R1\",\"Count\":1,\"Value\":0.25}\n"
                                             "{\"Name\":\"R2\",\"Count\":2,\"Value\":0.5}\n");
}

TEST(ExportFiles, AFailedTableLeavesNoFileAndAnExistingOneUntouched)
{
    TempDir dir;
    write_table(dir / "T.DB", looping_table());
    write_file(dir / "old.csv", text_bytes("old"));
    RunResult run = run_export(dir.path, {"-o", "old.csv", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: damaged block chain after 60 of 100 records\n");
    EXPECT_EQ(read_file(dir / "old.csv"), "old");
    EXPECT_EQ(listing(dir.path), (std::set<std::string>{"T.DB", "old.csv"}));

    // A memo value whose memo file is missing.
    EveryType t = every_type();
    write_table(dir / "M.DB", t.layout);
    run = run_export(dir.path, {"-o", "m.csv", "M"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: M.MB: memo file missing or damaged at record 3 of 3\n");
    EXPECT_FALSE(file_exists(dir / "m.csv"));

    write_table(dir / "G.DB", mixed_table(5));
    run = run_export(dir.path, {"-o", "new.csv", "G"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(read_file(dir / "new.csv"), "Name,Count,Value\r\nR0,0,0\r\nR1,1,0.25\r\nR2,2,0.5\r\nR3,3,0.75\r\nR4,4,1\r\n");
    EXPECT_EQ(run_export(dir.path, {"-o", "-", "G"}).console, read_file(dir / "new.csv"));
}

TEST(ExportFiles, AFailedWriteLeavesNoFile)
{
    if (running_on_windows())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(20000));
    write_file(dir / "out.csv", text_bytes("old"));
    RunSetting setting;
    setting.file_size_limit = 50000;
    RunResult run = run_export(dir.path, {"-o", "out.csv", "T"}, setting);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: out.csv: File too large\n");
    EXPECT_EQ(listing(dir.path), (std::set<std::string>{"T.DB", "out.csv"}));
    EXPECT_EQ(read_file(dir / "out.csv"), "old");
}

TEST(ExportFiles, TheTableAndItsMemoFileAreNeverOutputs)
{
    EveryType t = every_type();
    struct RefusedCase {
        std::vector<std::string> args;
        const char* message;
    };
    const RefusedCase cases[] = {
        {{"-o", "T.DB", "T"}, "dbscribe-export: T.DB would overwrite the table T.DB\n"},
        {{"-o", "t.mb", "T"}, "dbscribe-export: t.mb would overwrite the memo file T.MB\n"},
        {{"-o", "L.csv", "T"}, "dbscribe-export: L.csv would overwrite the memo file T.MB\n"},
        {{"-d", ".", "-f", "csv", "T.DB", "--codepage", "437"}, ""},
    };
    for (const RefusedCase& c : cases) {
        TempDir dir;
        write_table(dir / "T.DB", t.layout);
        write_file(dir / "t.mb", t.memo.bytes);
        ASSERT_EQ(symlink("t.mb", (dir / "L.csv").c_str()), 0);
        Bytes table = build_table(t.layout);
        RunResult run = run_export(dir.path, c.args);
        EXPECT_EQ(run.errors, c.message);
        EXPECT_EQ(run.status, *c.message ? 1 : 0);
        EXPECT_EQ(read_file(dir / "T.DB"), std::string(table.begin(), table.end()));
        EXPECT_EQ(read_file(dir / "t.mb"), std::string(t.memo.bytes.begin(), t.memo.bytes.end()));
    }
}

TEST(ExportFiles, BinaryValuesIntoFilesOfTheirOwn)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {13, 10, "Pic"}, {24, 2, "Raw"}};
    MemoFile memo;
    Bytes bitmap = text_bytes("BM and the rest of a picture");
    uint32_t pointer = memo.add_single(bitmap);
    layout.records = {record({alpha("a", 4), memo_field(10, bitmap, pointer), Bytes{0, 7}}),
                      record({alpha("b", 4), memo_field(10, Bytes{}, 0), Bytes{0, 0}})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"--blobs", "files", "-f", "jsonl", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, "{\"Id\":\"a\",\"Pic\":\"files/T-2-1.bmp\",\"Raw\":\"files/T-3-1.bin\"}\n"
                           "{\"Id\":\"b\",\"Pic\":null,\"Raw\":null}\n");
    EXPECT_EQ(listing(dir / "files"), (std::set<std::string>{"T-2-1.bmp", "T-3-1.bin"}));
    EXPECT_EQ(read_file(dir / "files/T-2-1.bmp"), std::string(bitmap.begin(), bitmap.end()));
    EXPECT_EQ(read_file(dir / "files/T-3-1.bin"), std::string("\0\7", 2));

    // A blob file's name that leads to the table is replaced, the table not written.
    if (running_on_windows())
        return;  // wine refuses to rename over a link made here
    std::remove((dir / "files/T-3-1.bin").c_str());
    ASSERT_EQ(symlink("../T.DB", (dir / "files/T-3-1.bin").c_str()), 0);
    Bytes table = build_table(layout);
    run = run_export(dir.path, {"--blobs", "files", "-f", "jsonl", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir / "T.DB"), std::string(table.begin(), table.end()));
    EXPECT_EQ(read_file(dir / "files/T-3-1.bin"), std::string("\0\7", 2));
    EXPECT_EQ(listing(dir / "files"), (std::set<std::string>{"T-2-1.bmp", "T-3-1.bin"}));
}

TEST(ExportCommandLine, UsageErrors)
{
    struct UsageCase {
        std::vector<std::string> args;
        const char* message;
    };
    const UsageCase cases[] = {
        {{}, "no table named"},
        {{"--frobnicate", "T"}, "unknown option --frobnicate"},
        {{"T", "-o"}, "option -o needs a file"},
        {{"-o", "x.csv", "T", "U"}, "-o takes one table; use -d for several"},
        {{"T", "U"}, "several tables need -d DIR"},
        {{"-f", "xml", "T"}, "unknown format 'xml' (csv, tsv, jsonl or sql)"},
        {{"--codepage", "x", "T"}, "code page 'x' is not a number from 1 to 65535"},
        {{"--codepage", "0", "T"}, "code page '0' is not a number from 1 to 65535"},
        {{"--codepage", "65536", "T"}, "code page '65536' is not a number from 1 to 65535"},
        {{"--codepage", "-18446744073709551615", "T"},
         "code page '-18446744073709551615' is not a number from 1 to 65535"},
        {{"--codepage=+437", "T"}, "code page '+437' is not a number from 1 to 65535"},
        {{"--force-codepage", "1e3", "T"}, "code page '1e3' is not a number from 1 to 65535"},
        {{"--delimiter", "ab", "T"}, "delimiter 'ab' is not one ASCII character other than \", CR and LF"},
        {{"--delimiter", "\"", "T"}, "delimiter '\"' is not one ASCII character other than \", CR and LF"},
        {{"-f", "tsv", "--delimiter", ";", "T"}, "--delimiter is for csv"},
        {{"-f", "jsonl", "--bom", "T"}, "--bom is for csv and tsv"},
        {{"--codepage", "850", "--force-codepage", "866", "T"},
         "--codepage and --force-codepage cannot be given together"},
        {{"-o", "a", "-d", "b", "T"}, "-o and -d cannot be given together"},
        {{"--sqlite", "x.db", "-f", "csv", "T"}, "--sqlite writes into the database: -f, -o and -d cannot be given with it"},
        {{"--sqlite", "x.db", "-d", "out", "T"}, "--sqlite writes into the database: -f, -o and -d cannot be given with it"},
        {{"--sqlite", "", "T"}, "option --sqlite needs a file"},
        {{"--dialect", "postgresql", "T"}, "--dialect is for -f sql"},
        {{"-f", "sql", "--dialect", "oracle", "T"}, "unknown dialect 'oracle' (sqlite or postgresql)"},
        {{"--replace", "T"}, "--replace is for -f sql, --sqlite and --postgresql"},
        {{"-f", "jsonl", "--schema", "T"}, "--schema is for -f sql, --sqlite and --postgresql"},
        {{"-f", "sql", "--blobs", "b", "T"}, "--blobs is for csv, tsv and jsonl"},
        {{"--postgresql", "dbname=x", "-f", "sql", "T"},
         "--postgresql writes into the database: -f, -o, -d and --sqlite cannot be given with it"},
        {{"--postgresql", "dbname=x", "--sqlite", "x.db", "T"},
         "--postgresql writes into the database: -f, -o, -d and --sqlite cannot be given with it"},
        {{"--postgresql", "", "T"}, "option --postgresql needs a connection string"},
        {{"--postgresql", "dbname=x", "--blobs", "b", "T"}, "--blobs is for csv, tsv and jsonl"},
        {{"--postgresql", "dbname=x", "--list", "T"},
         "--list prints on standard output: -o, -d, --sqlite, --postgresql and --blobs cannot be given with it"},
        {{"-f", "sql", "--inserts", "T"}, "--inserts is for -f sql --dialect postgresql"},
        {{"--no-keys", "T"}, "--no-keys is for -f sql, --sqlite and --postgresql"},
    };
    for (const UsageCase& c : cases) {
        TempDir dir;
        RunResult run = run_export(dir.path, c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.errors, std::string("dbscribe-export: ") + c.message +
                                  "\nTry 'dbscribe-export --help' for more information.\n");
        EXPECT_EQ(run.console, "");
    }
    TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        RunResult help = run_export(dir.path, {option});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.console.substr(0, 40), "Usage: dbscribe-export [OPTION]... TABLE");
    }
    RunResult version = run_export(dir.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.console.substr(0, 21), "dbscribe-export 1.05\n");
    RunResult missing = run_export(dir.path, {"NOPE"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "dbscribe-export: NOPE.DB: No such file or directory\n");
}

TEST(ExportFiles, AnInterruptedTableLeavesNoFile)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(2000000));
    RunSetting setting;
    setting.while_running = [&](pid_t pid) {
        // Once the temporary file has grown.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (bool grown = false; !grown && std::chrono::steady_clock::now() < deadline;) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path))
                grown = grown || (entry.path().filename().string()[0] == '.' && entry.file_size() > 100000);
            std::this_thread::yield();
        }
        kill(pid, SIGINT);
    };
    RunResult run = run_export(dir.path, {"-o", "out.csv", "T"}, setting);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(listing(dir.path), (std::set<std::string>{"T.DB"}));
    EXPECT_EQ(run.errors.find("dbscribe-export: T.DB: interrupted after "), 0u) << run.errors;
}

}  // namespace

namespace {

// The shortest digits as std::to_chars finds them, in ECMAScript's
// Number::toString form, written here on their own.
std::string ecmascript_text(double value)
{
    if (value == 0)
        return "0";
    char text[48];
    char* end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific).ptr;
    std::string scientific(text, end);
    size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, 1) + (e > 1 ? scientific.substr(2, e - 2) : "");
    int point = std::stoi(scientific.substr(e + 1)) + 1;
    int k = static_cast<int>(digits.size());
    std::string sign = value < 0 ? "-" : "";
    if (k <= point && point <= 21)
        return sign + digits + std::string(static_cast<size_t>(point - k), '0');
    if (0 < point && point <= 21)
        return sign + digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    if (-6 < point && point <= 0)
        return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    int power = point - 1;
    return sign + digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (power < 0 ? "-" : "+") +
           std::to_string(power < 0 ? -power : power);
}

TEST(ExportNumbers, ShortestDigitsInTheFormOfEcmaScript)
{
    const std::pair<double, const char*> known[] = {
        {33000000, "33000000"}, {1e6, "1000000"}, {1e-6, "0.000001"}, {229709.03, "229709.03"}, {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"}, {-2.5e-8, "-2.5e-8"}, {1e-7, "1e-7"}, {999999999999999900000.0, "999999999999999900000"},
        {-0.0, "0"}, {0.0, "0"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"}, {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {0.1 + 0.2, "0.30000000000000004"}, {123e-20, "1.23e-18"}, {0.000001234, "0.000001234"}, {1e300, "1e+300"},
        {9007199254740993.0, "9007199254740992"}, {1152921504606846976.0, "1152921504606847000"},
        {5e-7, "5e-7"}, {9.999999999999997e-7, "9.999999999999997e-7"}, {9.999999999999999e+20, "999999999999999900000"}, {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"}, {1.5, "1.5"}, {0.5, "0.5"}, {2.5e-6, "0.0000025"},
    };
    for (const auto& [value, text] : known) {
        char ours[48];
        EXPECT_EQ(std::string(ours, put_shortest(ours, value)), text) << text;
        EXPECT_EQ(ecmascript_text(value), text);
    }
}

// Against the form above, on every kind of double.
TEST(ExportNumbers, ShortestTextsOfManyDoubles)
{
    std::mt19937_64 random(42);
    std::vector<double> values = {0.1, 0.2, 0.3, 1e6, 1e15, 1e-7, 0.0001, 0.00012, 123456789012345.0, 1250.75,
                                  -310.2, 1e-5, 9.5, 0.5, 100, 1e21, 4503599627370495.0, 2.5e-7, 99.99,
                                  -0.0, 0.001, 1e22, 1e-6, 5e-324, 1.7976931348623157e308, 1e100, 123e-300};
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
        int64_t units = static_cast<int64_t>(random() % 100000000000ull) - 50000000000ll;
        values.push_back(static_cast<double>(units) / std::pow(10.0, static_cast<double>(random() % 18)));
        values.push_back(std::ldexp(static_cast<double>(random() % 1000000), static_cast<int>(random() % 80) - 40));
        // Every significand between 2^-8 and 2^54, where most table values are.
        double significand = 1 + static_cast<double>(random() >> 12) * 0x1p-52;
        values.push_back(std::ldexp(significand, static_cast<int>(random() % 62) - 8));
        values.push_back(static_cast<double>(random() % 100000) / 3.0);
        values.push_back(std::sqrt(static_cast<double>(random() % 1000000)));
        values.push_back(std::nextafter(std::ldexp(1.0, static_cast<int>(random() % 62) - 8), 0.0));
    }
    int mismatches = 0;
    for (double value : values) {
        char ours[48];
        std::string got(ours, put_shortest(ours, value));
        std::string want = ecmascript_text(value);
        if (got != want && ++mismatches <= 10)
            ADD_FAILURE() << want << " written as " << got;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
