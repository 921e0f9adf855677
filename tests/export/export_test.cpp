#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "export/every_type.h"
#include "support/conversion.h"

namespace {

// The result of a run with its standard output set apart: output is a copy of run.console, so both
// hold the same text.
struct Exported {
    RunResult run;
    std::string output;  // what went to standard output
};

// Writes layout as T.DB into a new TempDir and runs the exporter there on the bare name T. The T
// goes after the options, so an option that takes a value must bring it along, or T would be taken
// for it. memo is only read during the call and becomes T.MB; null writes no such file, which
// suits layouts without memo values.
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

// The same three records go through csv, tsv and jsonl, so the literals show where the formats
// part. csv quotes a value with commas, quotes or line ends and doubles its quotes, tsv escapes
// tabs, line ends and backslashes instead, and jsonl leaves numbers and booleans bare and writes
// null for a blank.
TEST(ExportFormats, EveryTypeInEveryFormat)
{
    EveryType t = every_type();
    // Twenty bytes that start at 1 and rise by 7: 01, 08, 0F and on to 86, since 1 + 19 * 7 = 134.
    // csv and tsv show them as hex. The jsonl literal further down holds the same bytes in base64,
    // so other arguments here need a new literal there.
    std::string data_hex = hex(counting_bytes(20, 1));
    Exported csv = export_of(t.layout, {}, &t.memo.bytes);
    EXPECT_EQ(csv.run.status, 0) << csv.run.errors;
    EXPECT_EQ(csv.run.errors, "");
    // A blank record is thirteen commas for fourteen fields. The stamp adds 45296789 milliseconds
    // to day 727272, hence 1992-03-15 12:34:56.789. Money made of the digits 12345 with two
    // decimals is 123.45, and a negative 5 with two decimals is -0.05, so leading zeros have to be
    // supplied.
    EXPECT_EQ(csv.output,
              "Name,Short,Long,Auto,Date,Flag,Time,Stamp,Money,Dollar,Number,Raw,Notes,Data\r\n"
              "Oak,-5,-2147483647,2147483647,1992-03-15,true,00:00:00,1992-03-15 12:34:56.789,123.45,-12.5,2.5,00ABFF,"
              "shrt,0102\r\n"
              ",,,,,,,,,,,,,\r\n"
              "Pine,32767,-1,1,2000-01-01,false,23:59:59.999,2000-01-01 00:00:00,-0.05,0,-100000000000000000000,123456,"
              "\"He said \"\"hi\"\", then\r\nleft\twith a \\ and more text\"," + data_hex + "\r\n");

    // --null gives blanks a word of their own, where the csv run above left them empty. Lines end
    // in LF alone, and the CR and LF inside the memo become backslash sequences, so a record stays
    // on one line.
    Exported tsv = export_of(t.layout, {"-f", "tsv", "--null", "NULL"}, &t.memo.bytes);
    EXPECT_EQ(tsv.run.status, 0) << tsv.run.errors;
    EXPECT_EQ(tsv.output,
              "Name\tShort\tLong\tAuto\tDate\tFlag\tTime\tStamp\tMoney\tDollar\tNumber\tRaw\tNotes\tData\n"
              "Oak\t-5\t-2147483647\t2147483647\t1992-03-15\ttrue\t00:00:00\t1992-03-15 12:34:56.789\t123.45\t-12.5\t2.5\t"
              "00ABFF\tshrt\t0102\n"
              "NULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\n"
              "Pine\t32767\t-1\t1\t2000-01-01\tfalse\t23:59:59.999\t2000-01-01 00:00:00\t-0.05\t0\t-100000000000000000000\t123456\t"
              "He said \"hi\", then\\r\\nleft\\twith a \\\\ and more text\t" + data_hex + "\n");

    // The spelling with an equals sign covers the long form of -f. Binary values are base64 here,
    // 00ABFF becoming AKv/, while dates, times and stamps are strings, JSON having no type for
    // them.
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

    // Seven characters are enough: with a header the output would begin with Name instead of the
    // first record.
    Exported bare = export_of(t.layout, {"--no-header", "-q"}, &t.memo.bytes);
    EXPECT_EQ(bare.output.substr(0, 7), "Oak,-5,");
}

// One stored field and the text expected for it. An empty csv stands for a value that reads as
// blank. json brings its own quotation marks where a string is expected, so the loop can put it
// behind the key unchanged.
struct ValueCase {
    int type;
    int size;
    Bytes stored;
    const char* csv;
    const char* json;
};

// Exports each value alone, in a table of one field and one record, so that a failure points to a
// single case. The cases sit where simple formatting goes wrong: years outside 0001 to 9999, times
// below zero or beyond a day, doubles JSON cannot express, and stored bytes that mean blank.
TEST(ExportFormats, ValuesAtTheirLimits)
{
    // Day 1 is 0001-01-01, so day 0 is the last of year 0, and as that year has 366 days, day -366
    // is the last of year -1. Hours do not wrap at 24: 360000010 milliseconds are 100:00:00.010.
    // The bytes 00 00 02 88 are 648, and 648 - 2147483648 = -2147483000. NaN and infinity turn
    // into null in JSON, which has no such numbers, and 1.AF into a string, as it is no decimal
    // number.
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
        // Left unset, this would make a 3.x table, as in the test after this one.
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

// later_version stays unset, which makes this a 3.x table. The two bytes are 0x7FFB or 32763, and
// 32763 - 32768 = -5. The date is stored as in a later table, 730120 being 2000-01-01.
TEST(ExportFormats, ThreeXTablesDecodeIntegersAsParadoxStoresThem)
{
    // 7F FB is -5 as Paradox stores it (dbscribe keeps -32,764 for 3.x tables).
    TableSpec layout;
    layout.fields = {{3, 2, "S"}, {2, 4, "D"}, {1, 4, "A"}};
    layout.records = {record({Bytes{0x7F, 0xFB}, later_long(730120), alpha("x", 4)})};
    Exported csv = export_of(layout, {});
    EXPECT_EQ(csv.output, "S,D,A\r\n-5,2000-01-01,x\r\n");
}

// A JSON reader may keep just one of several equal keys, so jsonl has to tell them apart. The
// number counts the uses of that name, not the field's position: the last A is the fourth field
// but the third A, hence A_3. csv keeps the names as they are.
TEST(ExportFormats, RepeatedNamesGetNumberedKeys)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 2, "A"}, {1, 2, "A"}, {1, 2, "B"}, {1, 2, "A"}};
    layout.records = {record({alpha("1", 2), alpha("2", 2), alpha("3", 2), alpha("4", 2)})};
    EXPECT_EQ(export_of(layout, {"-f", "jsonl"}).output, "{\"A\":\"1\",\"A_2\":\"2\",\"B\":\"3\",\"A_3\":\"4\"}\n");
    EXPECT_EQ(export_of(layout, {}).output, "A,A,B,A\r\n1,2,3,4\r\n");
}

// Without records csv and tsv still write their header, while jsonl, which has none, writes
// nothing. Names are treated like values: csv quotes the comma and doubles the quotation mark, and
// tsv needs neither.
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
    // Each byte gets an iconv run of its own, so one that maps to nothing fails alone and becomes
    // a single U+FFFD. Both from and to are included, and b is an int because a uint8_t could not
    // go past 0xFF to end the loop.
    std::string text;
    TempDir dir;
    for (int b = from; b <= to; ++b) {
        write_file(dir / "byte", Bytes{static_cast<uint8_t>(b)});
        // The / binds tighter than +, so the file names are joined to the folder before the
        // command is put together. What iconv complains of is dropped, as its exit status alone
        // decides.
        std::string command = "iconv -f " + code_page + " -t UTF-8 " + dir / "byte" + " > " + dir / "utf8" + " 2>/dev/null";
        bool converted = std::system(command.c_str()) == 0;
        text += converted ? read_file(dir / "utf8") : "\xEF\xBF\xBD";
    }
    return text;
}

// Literals take the place of iconv, so this test does not need that command. The a and z around
// the byte would show a conversion that swallows or shifts its neighbours. Byte 0x80 in 866 and
// 0xC0 in 1251 are the same letter, D0 90 in UTF-8.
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
        // --codepage takes effect because a 3.x table's header names no page of its own.
        Exported e = export_of(layout, {"--no-header", "--codepage", std::to_string(c.code_page)});
        EXPECT_EQ(e.run.status, 0) << c.code_page;
        EXPECT_EQ(e.output, std::string("a") + c.utf8 + "z\r\n") << c.code_page;
    }
}

// One 128-byte field holds 0x80 to 0xFF in order, so a single record covers the upper half of a
// code page, and iconv's answer for the same range is the expected value.
TEST(ExportCodePages, BytesAbove127AsIconvConvertsThem)
{
    Bytes high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.push_back(static_cast<uint8_t>(b));
    // iconv_name is the page that should win: the forced one, else the header's, else the one from
    // --codepage, and CP437 when nothing names any. With code_page 0 the option is not passed at
    // all.
    struct CodePageCase {
        const char* option;
        int code_page;  // 0: none given
        int header_code_page;  // 0: a 3.x table, whose header names none
        const char* iconv_name;
        // How many of the 128 bytes in the value the page does not map; 0 means that no notice is
        // expected. The 0x81 in the field's name is unmapped in CP1252 too, yet the notice says 5,
        // so bytes in names are not counted.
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
        // The 0x81 in the name shows that field names go through the same code page as values.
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
    // --raw passes the stored bytes on unconverted, so this output is not UTF-8 and is compared
    // byte for byte.
    Exported raw = export_of(layout, {"--raw", "--no-header"});
    EXPECT_EQ(raw.output, std::string(high.begin(), high.end()) + "\r\n");
    // 9 lies within 1 to 65535, so it passes as an argument and fails as an unknown page, with
    // status 1 and not the 2 of a usage error.
    Exported unknown = export_of(layout, {"--codepage", "9"});
    EXPECT_EQ(unknown.run.status, 1);
    EXPECT_EQ(unknown.run.errors, "dbscribe-export: T.DB: code page 9 is not known here\n");
}

// Both tables hold the same byte 0x80, so the output tells which page was used. Under --codepage
// 866 the old table gives D0 90 and the new one, by its header's 1252, E2 82 AC; under
// --force-codepage both give D0 90.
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
    // The folder after -d does not exist beforehand, so the run has to create it.
    RunResult given = run_export(dir.path, {"--codepage", "866", "-d", "out", "OLD", "NEW"});
    EXPECT_EQ(given.status, 0) << given.errors;
    EXPECT_EQ(read_file(dir / "out/OLD.csv"), "T\r\na\xD0\x90z\r\n");
    EXPECT_EQ(read_file(dir / "out/NEW.csv"), "T\r\na\xE2\x82\xACz\r\n");
    RunResult forced = run_export(dir.path, {"--force-codepage", "866", "-d", "forced", "OLD", "NEW"});
    EXPECT_EQ(forced.status, 0) << forced.errors;
    EXPECT_EQ(read_file(dir / "forced/OLD.csv"), "T\r\na\xD0\x90z\r\n");
    EXPECT_EQ(read_file(dir / "forced/NEW.csv"), "T\r\na\xD0\x90z\r\n");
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
        {{"-f", "xml", "T"}, "unknown format 'xml' (csv, tsv, jsonl, sql or xlsx)"},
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
        {{"--delimiter", ".", "T"}, "delimiter '.' can be part of a number, date or time, which csv does not quote"},
        {{"--delimiter", " ", "T"}, "delimiter ' ' can be part of a number, date or time, which csv does not quote"},
        {{"--delimiter", "E", "T"}, "delimiter 'E' can be part of a number, date or time, which csv does not quote"},
        {{"--delimiter", ":", "T"}, "delimiter ':' can be part of a number, date or time, which csv does not quote"},
        {{"--delimiter", "-", "T"}, "delimiter '-' can be part of a number, date or time, which csv does not quote"},
        {{"--delimiter", "+", "T"}, "delimiter '+' can be part of a number, date or time, which csv does not quote"},
        {{"--delimiter", "7", "T"}, "delimiter '7' can be part of a number, date or time, which csv does not quote"},
        {{"--null", "a,b", "T"}, "the --null text cannot hold the delimiter, a quotation mark, CR or LF"},
        {{"--null", "x;", "--delimiter", ";", "T"}, "the --null text cannot hold the delimiter, a quotation mark, CR or LF"},
        {{"--null", "\"", "T"}, "the --null text cannot hold the delimiter, a quotation mark, CR or LF"},
        {{"--null", "a\nb", "T"}, "the --null text cannot hold the delimiter, a quotation mark, CR or LF"},
        {{"-f", "tsv", "--null", "\\N", "T"}, "the --null text cannot hold a tab, CR, LF or backslash"},
        {{"-f", "tsv", "--null", "a\tb", "T"}, "the --null text cannot hold a tab, CR, LF or backslash"},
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
        {{"-f", "sql", "--blobs", "b", "T"}, "--blobs is for csv, tsv, jsonl and xlsx"},
        {{"--postgresql", "dbname=x", "-f", "sql", "T"},
         "--postgresql writes into the database: -f, -o, -d and --sqlite cannot be given with it"},
        {{"--postgresql", "dbname=x", "--sqlite", "x.db", "T"},
         "--postgresql writes into the database: -f, -o, -d and --sqlite cannot be given with it"},
        {{"--postgresql", "", "T"}, "option --postgresql needs a connection string"},
        {{"--postgresql", "dbname=x", "--blobs", "b", "T"}, "--blobs is for csv, tsv, jsonl and xlsx"},
        {{"--postgresql", "dbname=x", "--bom", "T"}, "--bom is for csv and tsv"},
        {{"--postgresql", "dbname=x", "--delimiter", ";", "T"}, "--delimiter is for csv"},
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

}  // namespace
