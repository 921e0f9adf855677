#include "output/report.h"

#include <cstdio>
#include <cstring>

#include "output/console.h"
#include "output/style.h"
#include "output/writers.h"

namespace {

// Indexed by type code; code 7 has no name, and neither has any code past it.
const char* const type_names[8] = {
    "ERROR1", "ALPHA  ", "DATE   ", "SHORT  ", "ERROR2", "DOLLAR ", "NUMERIC", nullptr,
};

const char* type_name(int16_t type)
{
    const char* name = type >= 0 && type < 8 ? type_names[type] : nullptr;
    return name ? name : "(null)";
}

// The report is a DOS text file: every line feed that reaches it, one in a
// field name or in the table path too, goes out as CR LF.
void put_dos_text(FILE* report, const char* text)
{
    for (const char* at = text; *at != '\0';) {
        size_t run = std::strcspn(at, "\n");
        std::fwrite(at, 1, run, report);
        at += run;
        if (*at == '\n') {
            std::fputs("\r\n", report);
            ++at;
        }
    }
}

void write_field_line(FILE* report, const char* name, FieldDesc desc, uint8_t width, int position)
{
    // The longest line: a 20-byte name, a type name and three numbers.
    char line[80];
    int n = std::snprintf(line, sizeof line, "%-20.20s %s  % 3d", name, type_name(desc.type), width);
    if (desc.type == NUMERIC)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (%d)", decimal_places[position]);
    else if (desc.type == DOLLAR)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (2)");
    put_dos_text(report, line);
    put_dos_text(report, "\n");
}

}  // namespace

void write_structure_report(const char* report_path, const char* table_path, const TableHeader& header)
{
    FILE* report = std::fopen(report_path, "wb");
    if (report == nullptr)
        fail("Open error on %s\n", report_path);

    put_dos_text(report, "STRUCTURE FOR ");
    put_dos_text(report, table_path);
    put_dos_text(report, "\n\n");
    const char* name = first_field_name(header);
    int16_t total = 0;
    for (int i = 0; i < header.field_count; ++i) {
        FieldDesc desc = field_desc(header, i);
        uint8_t width = column_width(desc.type, desc.size);
        write_field_line(report, name, desc, width, i);
        name += std::strlen(name) + 1;
        total = static_cast<int16_t>(total + width);
    }
    put_dos_text(report, "                     ============\n");
    char total_line[40];
    std::snprintf(total_line, sizeof total_line, "          TOTAL......       % 5d\n", total);
    put_dos_text(report, total_line);

    bool failed = std::fflush(report) != 0 || std::ferror(report) != 0;
    if (std::fclose(report) != 0 || failed)
        fail("Write error on %s\n", report_path);
}
