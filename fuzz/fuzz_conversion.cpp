// Runs the whole conversion, in every output style, and the export in every
// format, on arbitrary bytes as the table and its memo file, laid out as
// fuzz_input.h says.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/command.h"
#include "fuzz/fuzz_input.h"
#include "output/report.h"
#include "output/style.h"
#include "system/process.h"
#include "table/header.h"
#include "table/memo.h"
#include "output/record_text.h"
#include "output/writers.h"
#include "table/records.h"

namespace {

// The program ends a run where an error happens; here that comes back to the harness.
jmp_buf run_ended;

void return_to_harness(int)
{
    std::longjmp(run_ended, 1);
}

// The table's path in a directory of the harness's own, with the memo file beside it.
std::string start_harness()
{
    end_program = return_to_harness;
    char dir[] = "/tmp/dbscribe-fuzz-XXXXXX";
    if (std::freopen("/dev/null", "w", stdout) == nullptr || mkdtemp(dir) == nullptr)
        std::abort();
    return std::string(dir) + "/T.DB";
}

// One conversion with the settings of options On, D2 or D4 and Pn.
void convert_once(const std::string& table_path, int16_t style)
{
    static const int16_t places[] = {-1, 0, 2, 7, 20};
    static uint8_t* header_buffer = static_cast<uint8_t*>(std::malloc(header_size + 1));
    reset_settings();
    if (style != 0)
        select_output_style(style);
    date_style = style % 2 ? 2 : 4;
    for (int16_t& entry : decimal_places)
        entry = places[style % 5];

    FILE* table = std::fopen(table_path.c_str(), "rb");
    FILE* text = std::fopen("/dev/null", "wb");
    // Kept from run to run: a longjmp out of the conversion passes no destructor.
    static MemoReader memo;
    static RecordText record_text;
    static RecordWalk walk;
    static RecordPlan plan;
    open_memo_file(memo, table_path.c_str());
    if (setjmp(run_ended) == 0) {
        TableHeader header = read_table_header(table, header_buffer, table_path.c_str());
        use_memo_key(memo, header.key);
        write_structure_report("/dev/null", table_path.c_str(), header);
        convert_records(RecordPass{memo, walk, plan, record_text}, table, text, header, table_path.c_str(), "OUT.TXT");
    }
    std::fclose(table);
    std::fclose(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string table_path = start_harness();
    if (!write_fuzz_input(table_path, data, size))
        return 0;
    for (int16_t style = 0; style <= 5; ++style)
        convert_once(table_path, style);
    // The export reports every fault on standard error and returns; its
    // messages go nowhere, a sanitizer's report still to the real standard error.
    static int errors = dup(STDERR_FILENO);
    static int nowhere = open("/dev/null", O_WRONLY);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(errors)));
    dup2(nowhere, STDERR_FILENO);
    // Each format, and a database in memory; a damaged table's salvage, and its listing.
    const std::vector<std::vector<std::string>> runs = {
        {"-f", "csv"}, {"-f", "tsv"}, {"-f", "jsonl"}, {"-f", "sql"}, {"-f", "sql", "--dialect", "postgresql"},
        {"-f", "sql", "--dialect", "postgresql", "--inserts"}, {"--sqlite", ":memory:"},
        {"--salvage", "-f", "jsonl"}, {"--salvage", "--sqlite", ":memory:"}, {"--list"}};
    for (const std::vector<std::string>& options : runs) {
        std::vector<std::string> words = {"dbscribe-export", "-q"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(table_path);
        std::vector<char*> args;
        for (std::string& word : words)
            args.push_back(word.data());
        args.push_back(nullptr);
        run_export(static_cast<int>(words.size()), args.data());
    }
    dup2(errors, STDERR_FILENO);
    return 0;
}
