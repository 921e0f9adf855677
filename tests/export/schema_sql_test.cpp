// The companion files' schema in the databases, through every road: the
// SQL text read by sqlite3 and psql, --sqlite and --postgresql, looked up
// in the databases' own catalogs.
#include <gtest/gtest.h>

#include "export/commands.h"
#include "export/schema_tables.h"
#include "export/sqlite_reader.h"
#include "support/conversion.h"
#include "support/run_program.h"

namespace {

// What SQLite's catalog says of the shop's schema.
std::string sqlite_schema(const std::string& path)
{
    std::string text;
    const char* queries[] = {
        "SELECT name, \"unique\" FROM pragma_index_list('PETS') ORDER BY name",
        ("SELECT i.name, x.name, x.desc, x.coll FROM pragma_index_list('PETS') AS i, pragma_index_xinfo(i.name) AS x "
         "WHERE x.key ORDER BY i.name, x.seqno"),
        "SELECT 'PETS', \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list('PETS')",
        "SELECT 'EMPLOYEES', \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list('EMPLOYEES')",
        "SELECT name, dflt_value FROM pragma_table_info('PETS') WHERE dflt_value IS NOT NULL",
        "SELECT count(*) FROM PETS",
    };
    for (const char* sql : queries)
        for (const StoredRow& row : query(path, sql)) {
            for (size_t i = 0; i < row.size(); ++i)
                text += (i == 0 ? "" : "|") + row[i].bytes;
            text += "\n";
        }
    return text;
}

const std::string sqlite_expected = "PETS_Name|0\nPETS_NameFlag|1\nPETS_Names|0\nPETS_Owner|0\n"
                                    "PETS_Name|Name|1|BINARY\n"
                                    "PETS_NameFlag|Name|0|NOCASE\nPETS_NameFlag|Flag|0|BINARY\n"
                                    "PETS_Names|Name|0|NOCASE\n"
                                    "PETS_Owner|Owner|0|BINARY\n"
                                    "PETS|OWNERS|Owner|ID|RESTRICT|RESTRICT\n"
                                    "EMPLOYEES|EMPLOYEES|Boss|ID|CASCADE|RESTRICT\n"
                                    "Price|10\nFlag|1\n"
                                    "4\n";

// The Windows and WebAssembly builds have no database of their own; their SQL text is read all the same.
bool program_has_databases()
{
    return !running_on_windows() && !running_under_node();
}

TEST(ExportSchemaSqlite, IndexesReferencesAndDefaultsOnBothRoads)
{
    TempDir dir;
    make_shop(dir.path);
    make_employees(dir.path);
    if (program_has_databases()) {
        RunResult direct = run_export(dir.path, {"--sqlite", "direct.db", "data"});
        EXPECT_EQ(direct.status, 0) << direct.errors;
        EXPECT_NE(direct.errors.find(": index \"PETS_Names\" is made without UNIQUE: more than one record holds '"),
                  std::string::npos)
            << direct.errors;
        EXPECT_NE(direct.errors.find(native_path("data/PETS.DB") + ": SQLite cannot add checks to a table after its "
                                     "rows; those of Name, Price are left out\n"),
                  std::string::npos);
        EXPECT_EQ(sqlite_schema(dir / "direct.db"), sqlite_expected);
    }

    RunResult text = run_export(dir.path, {"-f", "sql", "data"});
    EXPECT_EQ(text.status, 0) << text.errors;
    write_file(dir / "shop.sql", text_bytes(text.console));
    EXPECT_NE(text.errors.find(": index \"PETS_Names\" is made without UNIQUE: more than one record holds 'rex'\n"),
              std::string::npos)
        << text.errors;
    int status = 0;
    std::string loaded = command_output("cd " + dir.path + " && sqlite3 -bail text.db < shop.sql 2>&1",
                                        status);
    EXPECT_EQ(status, 0) << loaded;
    EXPECT_EQ(sqlite_schema(dir / "text.db"), sqlite_expected);
    // SQLite holds the references when asked to.
    EXPECT_NE(execute(dir / "text.db", "PRAGMA foreign_keys = ON; INSERT INTO PETS VALUES (9, 7, 'Tom', 1, 1);"), "");
    EXPECT_EQ(execute(dir / "text.db", "PRAGMA foreign_keys = ON; INSERT INTO PETS (ID, Owner) VALUES (9, 2);"), "");
    EXPECT_EQ(query(dir / "text.db", "SELECT Price, Flag FROM PETS WHERE ID = 9")[0][0].real, 10);
}

// What PostgreSQL's catalog says of the shop's schema.
std::string postgresql_schema(const std::string& database)
{
    int status = 0;
    return command_output(
        "psql -X -A -t -d " + database +
            " -c \"SELECT indexname || ': ' || indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY indexname\""
            " -c \"SELECT conrelid::regclass || ' ' || pg_get_constraintdef(oid) FROM pg_constraint"
            " WHERE connamespace = 'public'::regnamespace ORDER BY conrelid::regclass::text, conname\""
            " -c \"SELECT table_name || '.' || column_name || ' ' || is_nullable || ' ' || coalesce(column_default, '-')"
            " FROM information_schema.columns WHERE table_schema = 'public' ORDER BY table_name, ordinal_position\""
            " -c \"SELECT col_description('\\\"PETS\\\"'::regclass, 3)\""
            " -c \"SELECT count(*) FROM \\\"PETS\\\" WHERE \\\"Price\\\" > 1000\" 2>&1",
        status);
}

const std::string postgresql_expected =
    "EMPLOYEES_pkey: CREATE UNIQUE INDEX \"EMPLOYEES_pkey\" ON public.\"EMPLOYEES\" USING btree (\"ID\")\n"
    "OWNERS_pkey: CREATE UNIQUE INDEX \"OWNERS_pkey\" ON public.\"OWNERS\" USING btree (\"ID\")\n"
    "PETS_Name: CREATE INDEX \"PETS_Name\" ON public.\"PETS\" USING btree (\"Name\" DESC)\n"
    "PETS_NameFlag: CREATE UNIQUE INDEX \"PETS_NameFlag\" ON public.\"PETS\" USING btree (lower(\"Name\"), \"Flag\")\n"
    "PETS_Names: CREATE INDEX \"PETS_Names\" ON public.\"PETS\" USING btree (lower(\"Name\"))\n"
    "PETS_Owner: CREATE INDEX \"PETS_Owner\" ON public.\"PETS\" USING btree (\"Owner\")\n"
    "PETS_pkey: CREATE UNIQUE INDEX \"PETS_pkey\" ON public.\"PETS\" USING btree (\"ID\")\n"
    "\"EMPLOYEES\" FOREIGN KEY (\"Boss\") REFERENCES \"EMPLOYEES\"(\"ID\") ON UPDATE CASCADE ON DELETE RESTRICT NOT VALID\n"
    "\"EMPLOYEES\" PRIMARY KEY (\"ID\")\n"
    "\"OWNERS\" PRIMARY KEY (\"ID\")\n"
    "\"PETS\" FOREIGN KEY (\"Owner\") REFERENCES \"OWNERS\"(\"ID\") ON UPDATE RESTRICT ON DELETE RESTRICT NOT VALID\n"
    "\"PETS\" CHECK (((\"Price\" >= (0)::numeric) AND (\"Price\" <= (1000)::numeric))) NOT VALID\n"
    "\"PETS\" PRIMARY KEY (\"ID\")\n"
    "EMPLOYEES.ID NO -\nEMPLOYEES.Name NO -\nEMPLOYEES.Boss YES -\n"
    "OWNERS.ID NO -\nOWNERS.Name YES -\n"
    "PETS.ID NO -\nPETS.Owner YES -\nPETS.Name YES -\nPETS.Price YES 10\nPETS.Flag YES true\n"
    "picture: *!\n"
    "1\n";

// A new row that breaks a check or a reference is refused; the rows that
// Paradox kept stay as they were.
void expect_new_rows_checked(const TempDir& dir, const std::string& database)
{
    for (const char* row : {"(9, 1, 'Tom', 5000, true)", "(9, 7, 'Tom', 1, true)"}) {
        write_file(dir / "insert.sql", text_bytes(std::string("INSERT INTO \"PETS\" VALUES ") + row + ";\n"));
        int status = 0;
        std::string answer = command_output(
            "psql -X -q -v ON_ERROR_STOP=1 -d " + database + " -f " + dir / "insert.sql" + " 2>&1", status);
        EXPECT_NE(status, 0) << row;
        EXPECT_NE(answer.find("violates"), std::string::npos) << answer;
    }
}

TEST(ExportSchemaPostgresql, IndexesChecksAndReferencesOnBothRoads)
{
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    make_shop(dir.path);
    make_employees(dir.path);
    ScratchDatabase text_database("schema_text");
    RunResult text = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "data"});
    EXPECT_EQ(text.status, 0) << text.errors;
    write_file(dir / "shop.sql", text_bytes(text.console));
    int status = 0;
    std::string loaded = command_output(
        "psql -X -q -v ON_ERROR_STOP=1 -d " + text_database.name + " -f " + dir / "shop.sql" + " 2>&1", status);
    EXPECT_EQ(status, 0) << loaded;
    EXPECT_EQ(postgresql_schema(text_database.name), postgresql_expected);
    expect_new_rows_checked(dir, text_database.name);

    std::vector<const RunResult*> runs{&text};
    RunResult direct;
    if (program_has_databases()) {
        ScratchDatabase direct_database("schema_direct");
        direct = run_export(dir.path, {"--postgresql", "dbname=" + direct_database.name, "-j", "2", "data"});
        EXPECT_EQ(direct.status, 0) << direct.errors;
        EXPECT_EQ(postgresql_schema(direct_database.name), postgresql_expected);
        expect_new_rows_checked(dir, direct_database.name);
        runs.push_back(&direct);
    }
    for (const RunResult* run : runs) {
        EXPECT_NE(run->errors.find(native_path("data/PETS.DB") +
                                   ": Name is required, but 2 records leave it blank; it is made without NOT NULL\n"),
                  std::string::npos)
            << run->errors;
        EXPECT_NE(run->errors.find(": index \"PETS_Names\" is made without UNIQUE: more than one record holds 'rex'\n"),
                  std::string::npos)
            << run->errors;
    }
}

}  // namespace
