#include "export/clashes.h"

#include <cstdio>
#include <utility>

#include "export/arguments.h"
#include "export/messages.h"
#include "system/files.h"

namespace {

struct Input {
    FileId id;
    std::string path;
    const char* what;
};

// The file at path, found among its directory's names as a table is.
FileId id_among(const std::string& path, const std::vector<std::string>& names)
{
    FILE* file = open_table_among(path, names);
    if (file == nullptr)
        return FileId{false, false, 0, 0};
    FileId id = stream_file_id(file);
    close_file(file);
    return id;
}

std::vector<Input> run_inputs(const std::vector<TableJob>& jobs)
{
    std::vector<Input> inputs;
    for (const TableJob& job : jobs) {
        std::string table = named_table_path(job.argument, *job.names);
        std::string memo = listed_memo_path(table, *job.names);
        inputs.push_back(Input{id_among(table, *job.names), table, "table"});
        inputs.push_back(Input{id_among(memo, *job.names), memo, "memo file"});
    }
    return inputs;
}

}  // namespace

bool outputs_stand_apart(const std::vector<TableJob>& jobs, bool outputs_are_files)
{
    if (!outputs_are_files)
        return true;
    std::vector<Input> inputs = run_inputs(jobs);
    std::vector<std::pair<WriteTarget, std::string>> outputs;  // each once, with its path
    auto shown = [](const std::string& output) { return output.empty() ? std::string("standard output") : output; };
    for (const TableJob& job : jobs) {
        bool seen = !job.refusal.empty();
        for (const auto& output : outputs)
            seen = seen || output.second == job.output;
        if (seen)
            continue;
        WriteTarget target = job.output.empty() ? WriteTarget{stream_file_id(stdout), {false, false, 0, 0}, ""}
                                                : write_target(job.output);
        std::string name = shown(job.output);
        for (const Input& input : inputs)
            if (same_file(target.file, input.id)) {
                message("%s would overwrite the %s %s", name.c_str(), input.what, input.path.c_str());
                return false;
            }
        for (const auto& [other, other_output] : outputs)
            if (same_target(target, other)) {
                message("%s would overwrite %s: they are one file, and each table needs its own", name.c_str(),
                        shown(other_output).c_str());
                return false;
            }
        outputs.emplace_back(target, job.output);
    }
    return true;
}
