// The state of an output's cells: one for each output being written, owned
// by whoever writes it and passed to every writer of cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/cells.h"
#include "formats/codepage.h"

// Room for the longest piece a writer puts at once: a piece of 4,096
// stored bytes each escaped as \u00XX in JSON, or '||char(0)||' in SQL.
constexpr size_t largest_piece = 13 * 4096 + 64;

struct Cells {
    Format format = Format::csv;  // of the cells being put
    bool postgresql = false;      // whether the values take PostgreSQL's types
    // Rows go out through a fixed buffer; a database's row is gathered
    // whole, in a buffer that grows for it.
    static constexpr size_t written_size = 1 << 18;
    std::unique_ptr<char[]> written{new char[written_size]};  // not cleared: bytes are put before they are read
    std::vector<char> grown;
    char* buffer = written.get();
    size_t capacity = written_size;
    size_t used = 0;
    FILE* output = nullptr;
    CellWriter writer = nullptr;  // where the cells go instead of output
    void* writer_context = nullptr;
    bool failed = false;
    bool gathering = false;  // the cells of a database row
    std::string row_start;   // sql: what begins each row's statement

    // The quotation mark of the format's texts, and whether every text has it.
    char quote_mark = '"';
    bool always_quoted = false;
    unsigned long nul_left_out = 0;  // 1 where the format leaves U+0000 out

    std::vector<GatheredCell> row_cells;
    size_t cell_start = 0;

    // Where the row being put began in the buffer, unless part of it has gone
    // to the output already; and whether a quoted text or binary literal is open.
    bool row_open = false;
    size_t row_begun_at = 0;
    bool row_partly_written = false;
    bool literal_open = false;

    // The table's texts: their conversion, and the format's escapes of them.
    TextConversion text;
    const char* escapes[128] = {};  // of each ASCII character, or none
    uint8_t escape_lengths[128] = {};
    // The stored bytes that are their own text in the format: ASCII that the
    // code page keeps and the format does not escape.
    bool plain_bytes[256] = {};
    // Printable characters that a short text is looked at for, each in every
    // byte of a word: the first is csv's delimiter, which only makes it quoted,
    // or in the other formats a character they escape; the second one they escape.
    uint64_t first_special = 0;
    uint64_t second_special = 0;
    bool ascii_kept = false;  // the code page maps every printable ASCII byte to itself
    // The stored bytes whose text makes csv quote a cell: the delimiter, the
    // quotation mark, CR or LF, as the table's code page converts them.
    bool quoting_bytes[256] = {};
    bool quoting = false;
    // SQLite's SQL: CR and U+0000 send the rest of a text into a
    // hexadecimal literal cast to text (hex_tail), where it now is.
    bool hex_tails = false;
    bool hex_tail = false;
    uint8_t held[3] = {};  // bytes of a binary value held back for base64's groups of three
    size_t held_count = 0;
    std::unique_ptr<char[]> converted{new char[4 * 4096 + 8]};  // a piece of text in UTF-8

    // What the table's values met since the cells began: characters U+0000
    // that the format cannot hold, left out (PostgreSQL's SQL); decimals
    // written as null; values that PostgreSQL's types cannot hold, and
    // numbers that are not finite where the format has none, written as null.
    unsigned long left_out_nuls = 0;
    unsigned long null_decimals = 0;
    unsigned long unheld_values = 0;
    unsigned long non_finite_numbers = 0;

    BlobFiles blobs;  // --blobs: the directory, and the table's files
    std::string failed_blob_path;  // the blob file that could not be written
};
