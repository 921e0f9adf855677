#include "output/report.h"

#include <cstdio>
#include <cstring>

#include "output/style.h"
#include "output/writers.h"
#include "system/files.h"
#include "system/process.h"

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

// The names of a later table's types, filled out to the longest, TIMESTAMP.
const char* later_type_name(int16_t type)
{
    switch (type) {
    case ALPHA: return "ALPHA    ";
    case DATE: return "DATE     ";
    case SHORT: return "SHORT    ";
    case LONG: return "LONG     ";
    case DOLLAR: return "DOLLAR   ";
    case NUMERIC: return "NUMERIC  ";
    case LOGICAL: return "LOGICAL  ";
    case MEMO: return "MEMO     ";
    case BLOB: return "BLOB     ";
    case FMTMEMO: return "FMTMEMO  ";
    case OLE: return "OLE      ";
    case GRAPHIC: return "GRAPHIC  ";
    case TIME: return "TIME     ";
    case TIMESTAMP: return "TIMESTAMP";
    case AUTOINC: return "AUTOINC  ";
    case BCD: return "BCD      ";
    case BYTES: return "BYTES    ";
    default: return type_name(type);
    }
}

// The Paradox release that writes each later file version.
const char* paradox_release(uint8_t file_version)
{
    return file_version >= 12 ? "7" : file_version >= 10 ? "5" : "4";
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

void write_field_line(FILE* report, const char* name, FieldDesc desc, bool later, int width, int position)
{
    // The longest line: a 20-byte name, a type name and three numbers.
    char line[80];
    const char* type = later ? later_type_name(desc.type) : type_name(desc.type);
    int n = std::snprintf(line, sizeof line, "%-20.20s %s  % 3d", name, type, width);
    if (desc.type == NUMERIC)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (%d)", decimal_places[position]);
    else if (desc.type == DOLLAR)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (2)");
    else if (later && desc.type == BCD)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (%d)", desc.size);
    put_dos_text(report, line);
    put_dos_text(report, "\n");
}

}  // namespace

void write_structure_report(const char* report_path, const char* table_path, const TableHeader& header)
{
    FILE* report = create_file(report_path);
    if (report == nullptr)
        fail("Open error on %s\n", report_path);

    put_dos_text(report, "STRUCTURE FOR ");
    put_dos_text(report, table_path);
    if (header.later) {
        char version[64];
        std::snprintf(version, sizeof version, " (Paradox %s, code page %u%s)", paradox_release(header.file_version),
                      unsigned{header.code_page}, header.key != 0 ? ", encrypted" : "");
        put_dos_text(report, version);
    }
    put_dos_text(report, "\n\n");
    const char* name = first_field_name(header);
    // At most 255 fields of at most 510 columns.
    int32_t total = 0;
    for (int i = 0; i < header.field_count; ++i) {
        FieldDesc desc = field_desc(header, i);
        int width = column_width(desc.type, desc.size, header.later);
        write_field_line(report, name, desc, header.later, width, i);
        name += std::strlen(name) + 1;
        total += width;
    }
    put_dos_text(report, "                     ============\n");
    char total_line[48];
    std::snprintf(total_line, sizeof total_line, "          TOTAL......       % 5d\n", total);
    put_dos_text(report, total_line);

    if (!flush_and_close(report))
        fail("Write error on %s\n", report_path);
}
