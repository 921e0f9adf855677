#include "formats/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/sql.h"
#include "system/paths.h"

struct Workbook {
    lxw_workbook* book = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* date = nullptr;
    lxw_format* time = nullptr;
    lxw_format* stamp = nullptr;
    lxw_format* money = nullptr;
    std::vector<std::string> taken;  // the sheets' names, folded
    std::string directory;           // for the library's temporary files
    // The sheet being written.
    lxw_worksheet* sheet = nullptr;
    std::string name;
    const std::vector<ExportField>* fields = nullptr;
    uint32_t rows_a_sheet = 0;
    uint32_t row = 0;  // of the next record in the sheet, from 1
    SheetNotices notices;
    bool failed = false;
};

namespace {

// Excel keeps 32,767 characters a cell.
constexpr size_t most_characters = 32767;

// The name without the characters a sheet's name cannot hold, cut to 31
// characters (UTF-8 kept whole), and made unique with _2, _3, ...
std::string sheet_name(const std::string& wanted, std::vector<std::string>& taken)
{
    std::string base;
    for (char c : wanted)
        if (std::strchr("[]:*?/\\", c) == nullptr)
            base += c;
    if (base.empty())
        base = "Sheet";
    auto cut = [](const std::string& text, size_t characters) {
        size_t end = 0;
        for (size_t n = 0; end < text.size() && n < characters; ++n)
            do
                ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
        return text.substr(0, end);
    };
    std::string name = cut(base, 31);
    for (int n = 2; std::find(taken.begin(), taken.end(), folded_name(name)) != taken.end(); ++n) {
        std::string suffix = "_" + std::to_string(n);
        name = cut(base, 31 - suffix.size()) + suffix;
    }
    taken.push_back(folded_name(name));
    return name;
}

// The width of a field's column, in characters: its texts' width, within limits.
double column_width(const ExportField& field)
{
    double width = 10;
    switch (field.type) {
    case ALPHA: width = field.size; break;
    case DATE: width = 11; break;
    case TIME: width = 13; break;
    case TIMESTAMP: width = 20; break;
    case BCD: width = 20; break;
    case MEMO:
    case FMTMEMO: width = 50; break;
    default: break;
    }
    return std::clamp(std::max(width, static_cast<double>(field.name.size()) + 2), 6.0, 60.0);
}

// Whether the text at p begins with what Excel reads as an escaped character, _xHHHH_.
bool is_escape_pattern(const char* p, size_t n)
{
    if (n < 7 || p[1] != 'x' || p[6] != '_')
        return false;
    for (int i = 2; i < 6; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(p[i])))
            return false;
    }
    return true;
}

// The text as a cell holds it: without U+0000, which nul_characters
// counts, and with its own _xHHHH_, which Excel would read as the character
// HHHH, kept by escaping its "_".
std::string excel_text(const char* text, size_t n, unsigned long& nul_characters)
{
    std::string kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\0') {
            ++nul_characters;
            continue;
        }
        if (text[i] == '_' && is_escape_pattern(text + i, n - i))
            kept += "_x005F";
        kept += text[i];
    }
    return kept;
}

bool new_sheet(Workbook& book)
{
    std::string name = book.notices.sheets == 0 ? book.name
                                                : book.name + " (" + std::to_string(book.notices.sheets + 1) + ")";
    book.sheet = workbook_add_worksheet(book.book, sheet_name(name, book.taken).c_str());
    if (book.sheet == nullptr)
        return false;
    ++book.notices.sheets;
    const std::vector<ExportField>& fields = *book.fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        auto column = static_cast<lxw_col_t>(i);
        worksheet_set_column(book.sheet, column, column, column_width(fields[i]), nullptr);
        unsigned long none = 0;
        worksheet_write_string(book.sheet, 0, column, excel_text(fields[i].name.data(), fields[i].name.size(), none).c_str(),
                               book.bold);
    }
    worksheet_freeze_panes(book.sheet, 1, 0);
    book.row = 1;
    return true;
}

void end_filter(Workbook& book)
{
    if (book.sheet != nullptr && !book.fields->empty())
        worksheet_autofilter(book.sheet, 0, 0, book.row - 1, static_cast<lxw_col_t>(book.fields->size() - 1));
}

// Reads the digits of text at at, n of them; false where they are not digits.
bool digits(const char* text, size_t at, size_t n, int& value)
{
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// A date "YYYY-MM-DD" within Excel's days (1900-01-01 to 9999-12-31).
bool excel_date(const char* text, size_t n, lxw_datetime& when)
{
    return n >= 10 && text[4] == '-' && text[7] == '-' && digits(text, 0, 4, when.year) &&
           digits(text, 5, 2, when.month) && digits(text, 8, 2, when.day) && when.year >= 1900;
}

// A time "hh:mm:ss" or "hh:mm:ss.ttt" of a day.
bool excel_time(const char* text, size_t n, lxw_datetime& when)
{
    int milliseconds = 0;
    bool fraction = n == 12 && text[8] == '.' && digits(text, 9, 3, milliseconds);
    if ((n != 8 && !fraction) || text[2] != ':' || text[5] != ':' || !digits(text, 0, 2, when.hour) ||
        !digits(text, 3, 2, when.min) || when.hour > 23)
        return false;
    int seconds = 0;
    if (!digits(text, 6, 2, seconds))
        return false;
    when.sec = seconds + milliseconds / 1000.0;
    return true;
}

// The significant digits of a decimal's text.
size_t significant_digits(const char* text, size_t n)
{
    size_t count = 0;
    bool leading = true;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        leading = leading && text[i] == '0';
        count += !leading;
    }
    return count;
}

// The path of a file as a link from a workbook in directory: as it is where
// it is absolute, else from the workbook's directory, both being relative
// to the same working directory.
std::string link_from(const std::string& directory, const std::string& path)
{
    if (!path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')))
        return path;
    std::string up;
    size_t start = 0;
    while (start < directory.size()) {
        size_t end = directory.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = directory.size();
        std::string part = directory.substr(start, end - start);
        if (!part.empty() && part != ".")
            up += "../";
        start = end + 1;
    }
    return up + path;
}

lxw_error put_text(Workbook& book, lxw_row_t row, lxw_col_t column, const char* text, size_t n)
{
    // Cut at a character's boundary once 32,767 characters are there.
    size_t end = 0;
    size_t characters = 0;
    while (end < n && characters < most_characters) {
        ++characters;
        do
            ++end;
        while (end < n && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    book.notices.cut_texts += end < n;
    return worksheet_write_string(book.sheet, row, column, excel_text(text, end, book.notices.nul_characters).c_str(),
                                  nullptr);
}

lxw_error put_cell(Workbook& book, const ExportField& field, const GatheredCell& cell, const char* bytes,
                   lxw_col_t column)
{
    lxw_row_t row = book.row;
    lxw_worksheet* sheet = book.sheet;
    const char* text = bytes + cell.offset;
    lxw_datetime when{1899, 12, 31, 0, 0, 0};
    switch (cell.kind) {
    case CellKind::null: return LXW_NO_ERROR;
    case CellKind::integer:
        if (field.type == LOGICAL)
            return worksheet_write_boolean(sheet, row, column, cell.integer != 0, nullptr);
        return worksheet_write_number(sheet, row, column, static_cast<double>(cell.integer), nullptr);
    case CellKind::real:
        // Excel has no infinities: they are written as the export's texts of them.
        if (!std::isfinite(cell.real))
            return worksheet_write_string(sheet, row, column, cell.real > 0 ? "Infinity" : "-Infinity", nullptr);
        return worksheet_write_number(sheet, row, column, cell.real, field.type == DOLLAR ? book.money : nullptr);
    case CellKind::blob:
    case CellKind::large_blob: {
        std::string size = "binary, " + std::to_string(cell.length) + " bytes";
        return worksheet_write_string(sheet, row, column, size.c_str(), nullptr);
    }
    case CellKind::text: break;
    }
    switch (field.type) {
    case BYTES:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: {
        // --blobs: the value's file, linked from its cell.
        std::string path(text, cell.length);
        std::string url = "external:" + link_from(book.directory, path);
        return worksheet_write_url_opt(sheet, row, column, url.c_str(), nullptr, path.c_str(), nullptr);
    }
    case DATE:
        if (excel_date(text, cell.length, when) && cell.length == 10)
            return worksheet_write_datetime(sheet, row, column, &when, book.date);
        break;
    case TIME:
        // A time alone is the fraction of its day.
        if (excel_time(text, cell.length, when))
            return worksheet_write_number(sheet, row, column, ((when.hour * 60 + when.min) * 60 + when.sec) / 86400,
                                          book.time);
        break;
    case TIMESTAMP:
        if (cell.length > 11 && text[10] == ' ' && excel_date(text, 10, when) &&
            excel_time(text + 11, cell.length - 11, when))
            return worksheet_write_datetime(sheet, row, column, &when, book.stamp);
        break;
    case BCD: {
        std::string number(text, cell.length);
        char* end = nullptr;
        double value = std::strtod(number.c_str(), &end);
        if (end == number.c_str() + number.size() && significant_digits(text, cell.length) <= 15)
            return worksheet_write_number(sheet, row, column, value, nullptr);
        ++book.notices.long_decimals;
        break;
    }
    default: break;
    }
    return put_text(book, row, column, text, cell.length);
}

}  // namespace

bool workbook_supported()
{
    return true;
}

Workbook* open_workbook(const std::string& path, std::string& error)
{
    auto* book = new Workbook;
    PathParts parts = split_path(path);
    book->directory = parts.drive + parts.directory;
    if (book->directory.empty())
        book->directory = ".";
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = book->directory.data();
    book->book = workbook_new_opt(path.c_str(), &options);
    if (book->book == nullptr) {
        error = "the workbook cannot be made";
        delete book;
        return nullptr;
    }
    book->bold = workbook_add_format(book->book);
    format_set_bold(book->bold);
    book->date = workbook_add_format(book->book);
    format_set_num_format(book->date, "yyyy-mm-dd");
    book->time = workbook_add_format(book->book);
    format_set_num_format(book->time, "hh:mm:ss");
    book->stamp = workbook_add_format(book->book);
    format_set_num_format(book->stamp, "yyyy-mm-dd hh:mm:ss");
    book->money = workbook_add_format(book->book);
    format_set_num_format(book->money, "#,##0.00");
    return book;
}

bool begin_sheet(Workbook& book, const std::string& name, const std::vector<ExportField>& fields, uint32_t rows_a_sheet)
{
    book.name = name;
    book.fields = &fields;
    book.rows_a_sheet = rows_a_sheet;
    book.notices = SheetNotices{};
    return new_sheet(book);
}

bool put_sheet_row(Workbook& book, const Cells& cells, const std::vector<ExportField>& fields)
{
    if (book.row > book.rows_a_sheet) {
        end_filter(book);
        if (!new_sheet(book))
            return false;
    }
    const std::vector<GatheredCell>& row = gathered_cells(cells);
    const char* bytes = gathered_bytes(cells);
    for (size_t i = 0; i < row.size() && i < fields.size(); ++i)
        if (put_cell(book, fields[i], row[i], bytes, static_cast<lxw_col_t>(i)) != LXW_NO_ERROR)
            return false;
    ++book.row;
    return true;
}

SheetNotices end_sheet(Workbook& book)
{
    end_filter(book);
    book.sheet = nullptr;
    return book.notices;
}

bool close_workbook(Workbook* book, std::string& error)
{
    lxw_error result = workbook_close(book->book);
    delete book;
    if (result == LXW_NO_ERROR)
        return true;
    error = lxw_strerror(result);
    return false;
}
