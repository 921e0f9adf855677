#include "export/plan.h"

#include <set>

#include "formats/sql.h"
#include "system/paths.h"

namespace {

const char* extension_of(const CommandLine& line)
{
    if (line.workbook)
        return ".xlsx";
    switch (export_settings.format) {
    case Format::csv: return ".csv";
    case Format::tsv: return ".tsv";
    case Format::jsonl: return ".jsonl";
    case Format::sql: return ".sql";
    case Format::database:
    case Format::copy: return "";
    }
    return "";
}

}  // namespace

Dialect names_dialect()
{
    Format format = export_settings.format;
    return format == Format::sql || format == Format::copy ? export_settings.dialect : Dialect::sqlite;
}

std::vector<TableJob> plan_jobs(const CommandLine& line, const std::string& database, DirectoryNames& directories)
{
    std::vector<TableJob> jobs;
    std::set<std::string> table_names;
    std::set<std::string> outputs;
    bool one_workbook = line.workbook && line.directory.empty();
    for (const std::string& argument : line.tables) {
        std::string output;
        std::string base = split_path(argument).base;
        if (!line.directory.empty())
            output = line.directory + "/" + base + extension_of(line);
        else if (line.output != "-")
            output = line.output;
        bool sql = !database.empty() || export_settings.format == Format::sql;
        std::string name = sql_table_name(base, names_dialect());
        TableJob job{argument, database.empty() ? output : database, &names_beside(argument, directories), ""};
        if (sql && !line.workbook && !table_names.insert(folded_name(name)).second)
            job.refusal = argument + ": table " + name + " is written from another table already";
        else if (!output.empty() && !one_workbook && !outputs.insert(output).second)
            job.refusal = argument + ": " + output + " is written from another table already";
        jobs.push_back(job);
    }
    return jobs;
}
