// DOLLAR amounts as Paradox shows them: rounded to 15 significant digits on
// every road, so that sums come out as the user's own; --exact-money keeps
// every digit of the stored double. NUMERIC keeps its shortest round trip.
#include <gtest/gtest.h>

#include "export/commands.h"
#include "export/sqlite_reader.h"
#include "support/conversion.h"

namespace {

// Amounts as Paradox computes them: 0.1 + 0.07, 7.49 and 2514.65 a bit off.
const double amounts[] = {0.16999999999999998, 7.489999999999999, 2514.6499999999996, -1234567.8900000001,
                          1e-7 / 3, 123456789012345678.0};

void write_amounts(const TempDir& dir)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Name"}, {5, 8, "Dollar"}, {6, 8, "Number"}};
    int i = 0;
    for (double amount : amounts)
        layout.records.push_back(record({alpha("A" + std::to_string(i++), 4), number(amount), number(amount)}));
    write_table(dir / "M.DB", layout);
}

TEST(ExportMoney, AmountsRoundedTo15DigitsOnEveryRoad)
{
    TempDir dir;
    write_amounts(dir);
    RunResult csv = run_export(dir.path, {"M"});
    EXPECT_EQ(csv.console, "Name,Dollar,Number\r\nA0,0.17,0.16999999999999998\r\nA1,7.49,7.489999999999999\r\n"
                           "A2,2514.65,2514.6499999999996\r\nA3,-1234567.89,-1234567.8900000001\r\n"
                           "A4,3.33333333333333e-8,3.3333333333333334e-8\r\n"
                           "A5,123456789012346000,123456789012345680\r\n");
    RunResult jsonl = run_export(dir.path, {"-f", "jsonl", "M"});
    EXPECT_NE(jsonl.console.find("{\"Name\":\"A2\",\"Dollar\":2514.65,\"Number\":2514.6499999999996}\n"),
              std::string::npos) << jsonl.console;
    RunResult exact = run_export(dir.path, {"--exact-money", "M"});
    EXPECT_NE(exact.console.find("A0,0.16999999999999998,0.16999999999999998\r\nA1,7.489999999999999,"),
              std::string::npos) << exact.console;

    if (running_on_windows() || running_under_node())
        return;
    RunResult database = run_export(dir.path, {"--sqlite", "m.db", "M"});
    ASSERT_EQ(database.status, 0) << database.errors;
    std::vector<StoredRow> stored = query(dir / "m.db", "SELECT Dollar = 0.17, Dollar = Number, "
                                                        "sum(Dollar) OVER () = 0.17 + 7.49 + 2514.65 - 1234567.89 + 3.33333333333333e-8 + 123456789012346000 "
                                                        "FROM M ORDER BY rowid LIMIT 1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].bytes, "1");
    EXPECT_EQ(stored[0][1].bytes, "0");
    EXPECT_EQ(stored[0][2].bytes, "1");
}

TEST(ExportMoney, SumsInPostgreSqlAsTheUserAddsThem)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no libpq";
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    write_amounts(dir);
    ScratchDatabase scratch("money");
    RunResult run = run_export(dir.path, {"-q", "--postgresql", "dbname=" + scratch.name, "M"});
    ASSERT_EQ(run.status, 0) << run.errors;
    int status = 0;
    EXPECT_EQ(psql_rows(scratch.name, "SELECT sum(\"Dollar\") FROM \"M\" WHERE \"Dollar\" BETWEEN 0.1 AND 3000;", status),
              "2522.31\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
