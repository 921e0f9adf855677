#include "driver/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/options.h"
#include "output/report.h"
#include "output/style.h"
#include "output/writers.h"
#include "system/files.h"
#include "system/paths.h"
#include "system/process.h"
#include "table/header.h"
#include "output/record_text.h"
#include "output/writers.h"
#include "table/memo.h"
#include "table/records.h"

namespace {

constexpr const char* revision = "1.05";
constexpr size_t stream_buffer_size = 16384;

void print_usage()
{
    std::printf("usage: DBSCRIBE PDOXTABLE.DB TEXTFILE [Pn[,n,n,n...]] [On] [Dn]\n\n"
                "where:\n"
                "PDOXTABLE.DB = name of Paradox table to process\n"
                "TEXTFILE = name of converted output file\n"
                "Pn,n,n = optional # decimal places (0-7) to show in NUMERIC fields\n"
                "On = optional output format (1=comma/quote delimited, 2=tab delimited,\n"
                "                             3=WordPerfect5.1, 4=comma delimited)\n"
                "Dn = optional date format (2=mm/dd/yy, 4=mm/dd/yyyy)\n"
                "\nSee the program documentation for details on these options.\n");
}

// glibc ignores the size given to a stream without a buffer, so the stream
// gets one of its own.
char* give_buffer(FILE* stream, const char* no_memory_message)
{
    char* buffer = static_cast<char*>(std::malloc(stream_buffer_size));
    if (buffer == nullptr || !use_buffer(stream, buffer, stream_buffer_size))
        fail("%s", no_memory_message);
    return buffer;
}

// The text file is opened without emptying it and emptied only when it is
// known to be none of the files that the run reads or writes otherwise.
// The report path is checked before anything is created.
FILE* open_text(const char* text_name, const std::string& table_path, FILE* table, const FileId& memo_id,
                const std::string& report_path)
{
    FileId table_id = stream_file_id(table);
    FileId console_id = stream_file_id(stdout);
    FileId report_id = file_id(report_path.c_str());
    if (same_file(report_id, table_id))
        fail("Structure report %s would overwrite the table.\n", report_path.c_str());
    if (same_file(report_id, memo_id))
        fail("Structure report %s would overwrite the memo file.\n", report_path.c_str());
    if (same_name(table_path, text_name))
        fail("Output file %s would overwrite the table.\n", text_name);
    if (same_name(report_path, text_name))
        fail("Output file %s would be overwritten by the structure report.\n", text_name);
    if (same_file(report_id, console_id))
        fail("Output file %s is also the console output.\n", report_path.c_str());

    bool created = false;
    FILE* text_file = open_text_file(text_name, created);
    if (text_file == nullptr)
        fail("Open error on %s\n", text_name);
    // A name that did not exist had no identity until now; through a link it
    // may turn out to be the report.
    FileId text_id = stream_file_id(text_file);
    bool is_table = same_file(text_id, table_id);
    bool is_memo = same_file(text_id, memo_id);
    bool is_report = same_file(text_id, file_id(report_path.c_str()));
    bool is_console = same_file(text_id, console_id);
    if (is_table || is_memo || is_report || is_console)
        drop_text_file(text_file, text_name, created);
    if (is_table)
        fail("Output file %s would overwrite the table.\n", text_name);
    if (is_memo)
        fail("Output file %s would overwrite the memo file.\n", text_name);
    if (is_report)
        fail("Output file %s would be overwritten by the structure report.\n", text_name);
    if (is_console)
        fail("Output file %s is also the console output.\n", text_name);
    if (!empty_file(text_file))
        fail("Open error on %s\n", text_name);
    return text_file;
}

// Standard output that is the table or its memo file would take the
// console's text into it: the run says so on standard error alone.
void refuse_console_on_inputs(FILE* table, const FileId& memo_id, const std::string& table_path)
{
    FileId console_id = stream_file_id(stdout);
    if (same_file(console_id, stream_file_id(table)))
        fail_on_errors("Console output would be written into %s.\n", table_path.c_str());
    if (same_file(console_id, memo_id))
        fail_on_errors("Console output would be written into %s.\n", memo_path(table_path.c_str()).c_str());
}

}  // namespace

int run_dbscribe(int argc, char** argv)
{
    open_standard_descriptors();
    ignore_broken_pipes();
    // The table and its memo file are found before anything is written,
    // the console included.
    std::string table_path;
    FILE* table = nullptr;
    FileId memo_id{false, false, 0, 0};
    MemoReader memo;
    if (argc >= 2) {
        table_path = with_extension(argv[1], ".DB");
        table = open_table(table_path);
        if (table != nullptr) {
            memo_id = open_memo_file(memo, table_path.c_str());
            refuse_console_on_inputs(table, memo_id, table_path);
        }
    }
    // On a terminal the console is flushed by time (the progress lines) and
    // at the end, not a line or a kilobyte at a time.
    static char console_buffer[stream_buffer_size];
    if (console_is_terminal())
        use_buffer(stdout, console_buffer, sizeof console_buffer);
    std::printf("DBSCRIBE  Rev. %s\n", revision);
    std::printf("\n");
    if (argc < 3) {
        std::printf("\n");
        print_usage();
        return 1;
    }

    uint8_t* header_buffer = static_cast<uint8_t*>(std::malloc(header_size + 1));
    if (header_buffer == nullptr)
        fail("Not enough memory for header buffer.\n");

    if (table == nullptr)
        fail("Open error on %s\n", table_path.c_str());
    char* table_buffer = give_buffer(table, "Not enough memory for input file buffer.\n");

    const char* text_name = argv[2];
    std::string report_path = with_extension(text_name, ".STR");
    FILE* text_file = open_text(text_name, table_path, table, memo_id, report_path);
    char* text_buffer = give_buffer(text_file, "Not enough memory for output file buffer.\n");

    reset_settings();
    for (int i = 3; i < argc; ++i)
        apply_option(argv[i]);

    TableHeader header = read_table_header(table, header_buffer, table_path.c_str());
    use_memo_key(memo, header.key);
    write_structure_report(report_path.c_str(), table_path.c_str(), header);
    catch_interruptions();
    RecordWalk walk;
    RecordPlan plan;
    RecordText text;
    convert_records(RecordPass{memo, walk, plan, text}, table, text_file, header, table_path.c_str(), text_name);

    close_file(table);
    if (!flush_and_close(text_file))
        fail("\nWrite error on %s\n", text_name);
    if (unsigned long cut = text.values_cut)
        std::printf("\n%lu values were cut to their column width; the delimited styles keep them whole.\n", cut);
    std::printf("\rRECORDS CONVERTED: %lu\n", static_cast<unsigned long>(header.record_count));

    std::free(table_buffer);
    std::free(text_buffer);
    std::free(header_buffer);
    return 0;
}
