#include "driver/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/files.h"
#include "driver/options.h"
#include "driver/paths.h"
#include "output/console.h"
#include "output/report.h"
#include "output/style.h"
#include "output/writers.h"
#include "table/header.h"
#include "table/records.h"

namespace {

constexpr const char* revision = "1.05";
constexpr size_t stream_buffer_size = 16384;

void print_usage()
{
    std::printf("usage: DBSCRIBE PDOXTABLE.DB TEXTFILE [Pn[,n,n,n...]] [On] [Dn]\n\n");
    std::printf("where:\n");
    std::printf("PDOXTABLE.DB = name of Paradox table to process\n");
    std::printf("TEXTFILE = name of converted output file\n");
    std::printf("Pn,n,n = optional # decimal places (0-7) to show in NUMERIC fields\n");
    std::printf("On = optional output format (1=comma/quote delimited, 2=tab delimited,\n");
    std::printf("                             3=WordPerfect5.1, 4=comma delimited)\n");
    std::printf("Dn = optional date format (2=mm/dd/yy, 4=mm/dd/yyyy)\n");
    std::printf("\nSee the program documentation for details on these options.\n");
}

// glibc ignores the size given to setvbuf without a buffer, so the stream
// gets one of its own.
char* give_buffer(FILE* stream, const char* no_memory_message)
{
    char* buffer = static_cast<char*>(std::malloc(stream_buffer_size));
    if (buffer == nullptr || std::setvbuf(stream, buffer, _IOFBF, stream_buffer_size) != 0)
        fail("%s", no_memory_message);
    return buffer;
}

// Opening the text file empties it: it must not be the table, nor the file
// the structure report is about to replace.
void check_text_path(const char* text_name, const std::string& table_path, FILE* table,
                     const std::string& report_path)
{
    FileId text = file_id(text_name);
    if (table_path == text_name || same_file(text, stream_file_id(table)))
        fail("Output file %s would overwrite the table.\n", text_name);
    if (report_path == text_name || same_file(text, file_id(report_path.c_str())))
        fail("Output file %s would be overwritten by the structure report.\n", text_name);
}

void close_text(FILE* text, const char* text_name)
{
    // Flushed first: not every C library reports a failed last write from fclose.
    bool failed = std::fflush(text) != 0 || std::ferror(text) != 0;
    if (std::fclose(text) != 0 || failed)
        fail("\nWrite error on %s\n", text_name);
}

}  // namespace

int run_dbscribe(int argc, char** argv)
{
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

    std::string table_path = with_extension(argv[1], ".DB");
    FILE* table = open_table(table_path);
    if (table == nullptr)
        fail("Open error on %s\n", table_path.c_str());
    char* table_buffer = give_buffer(table, "Not enough memory for input file buffer.\n");

    const char* text_name = argv[2];
    std::string report_path = with_extension(text_name, ".STR");
    check_text_path(text_name, table_path, table, report_path);
    FILE* text = std::fopen(text_name, "wb");
    if (text == nullptr)
        fail("Open error on %s\n", text_name);
    char* text_buffer = give_buffer(text, "Not enough memory for output file buffer.\n");

    output_style.writer = write_fixed_field;
    for (int16_t& places : decimal_places)
        places = -1;
    for (int i = 3; i < argc; ++i)
        apply_option(argv[i]);

    TableHeader header = read_table_header(table, header_buffer, table_path.c_str());
    write_structure_report(report_path.c_str(), table_path.c_str(), header);
    convert_records(table, text, header, table_path.c_str(), text_name);

    (void)std::fclose(table);  // a stream that was only read has nothing to lose
    close_text(text, text_name);
    std::printf("\rRECORDS CONVERTED: %lu\n", static_cast<unsigned long>(header.record_count));

    std::free(table_buffer);
    std::free(text_buffer);
    std::free(header_buffer);
    return 0;
}
