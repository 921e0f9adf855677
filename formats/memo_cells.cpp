/*
 * Carries memo and binary values from the memo file to their cells. put_memo_cell finds a value
 * and makes it a null, a file of its own, a database blob to be filled in later, or text or bytes
 * passed on in pieces. read_memo_bytes takes what it has read off the value's length, so a
 * MemoValue tells what is left and the loops end at 0. Files wait in c.blobs.pending until
 * place_blob_files or drop_blob_files settles them. write_large_blobs must follow the insertion of
 * its row, while the gathered cells still describe it.
 */
#include "formats/memo_cells.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "formats/cell_buffer.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/database.h"
#include "system/files.h"
#include "system/process.h"


namespace {

// 1048576 bytes; a value of exactly this length is still gathered whole, since only longer ones
// are deferred.
constexpr uint32_t large_blob_bytes = 1 << 20;

// Goes by the content, not the field's type: the bytes B and M at the start make a .bmp, and a
// value shorter than two bytes is a .bin.
const char* blob_extension(const uint8_t* first, size_t n)
{
    return n >= 2 && first[0] == 'B' && first[1] == 'M' ? ".bmp" : ".bin";
}

}  // namespace

// The file is written beside its name and put in place with the table's
// other outputs, once the table is complete.
CellFault put_blob_file(Cells& c, const ExportField& field, uint32_t record, MemoValue* value, const uint8_t* bytes, size_t n)
{
    uint8_t piece[4096];
    // The first piece is read before the file is made, because the file's extension depends on it.
    // Without a MemoValue the n bytes are the whole value and are written at once.
    size_t first = value ? (value->length < sizeof piece ? value->length : sizeof piece) : n;
    if (value && !read_memo_bytes(*field.memo, *value, piece, first))
        return CellFault::memo_damaged;
    const uint8_t* start = value ? piece : bytes;
    // With directory out, base T, position 2 and record 15, a bitmap becomes out/T-3-15.bmp.
    std::string path = c.blobs.directory + "/" + c.blobs.base + "-" + std::to_string(field.position + 1) + "-" +
                       std::to_string(record) + blob_extension(start, first);
    OutputFile output;
    // The files are the program's own names in their directory: whatever is there is replaced.
    FILE* file = create_output_file(path, output, false);
    CellFault fault = CellFault::none;
    if (file == nullptr || std::fwrite(start, 1, first, file) != first)
        fault = CellFault::blob_not_written;
    // Carries on where the first piece ended: of 10000 bytes 4096 are written already, and 4096
    // and 1808 follow here.
    while (fault == CellFault::none && value && value->length != 0) {
        size_t count = value->length < sizeof piece ? value->length : sizeof piece;
        if (stop_signal != 0)
            fault = CellFault::interrupted;
        else if (!read_memo_bytes(*field.memo, *value, piece, count))
            fault = CellFault::memo_damaged;
        else if (std::fwrite(piece, 1, count, file) != count)
            fault = CellFault::blob_not_written;
    }
    if (file != nullptr) {
        // Buffered bytes may fail to reach the disk only now, so the close counts as part of the
        // writing. A fault found earlier is kept, being the first cause.
        bool closed = flush_and_close(file);
        if (fault == CellFault::none && !closed)
            fault = CellFault::blob_not_written;
        if (fault != CellFault::none)
            drop_output_file(output);
        else
            c.blobs.pending.push_back(PendingBlob{output, path});
    }
    if (fault != CellFault::none) {
        c.failed_blob_path = path;
        return fault;
    }
    // The cell names the path the file will have once it is placed; until then it is only pending.
    put_utf8_text(c, path);
    return CellFault::none;
}

CellFault write_large_blobs(Cells& c, Database& db, const std::vector<ExportField>& fields, const std::string& table)
{
    const std::vector<GatheredCell>& cells = gathered_cells(c);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].kind != CellKind::large_blob)
            continue;
        // The cell kept the offset and length that put_memo_cell handed over, which is enough to
        // read the value from the memo file now. Cells and fields run in step, so i serves for
        // both.
        MemoValue value{nullptr, static_cast<uint64_t>(cells[i].integer), static_cast<uint32_t>(cells[i].length)};
        CellFault fault = CellFault::none;
        // Sets fault when it stops the writing itself; a failure that leaves fault at none
        // therefore came from the database.
        auto next_piece = [&](uint8_t* piece, size_t n) {
            if (stop_signal != 0)
                fault = CellFault::interrupted;
            else if (!read_memo_bytes(*fields[i].memo, value, piece, n))
                fault = CellFault::memo_damaged;
            return fault == CellFault::none;
        };
        if (!write_inserted_blob(db, table, fields[i].column_name, value.length, next_piece))
            return fault == CellFault::none ? CellFault::database_failed : fault;
    }
    return CellFault::none;
}

bool place_blob_files(Cells& c)
{
    for (size_t i = 0; i < c.blobs.pending.size(); ++i)
        if (!place_output_file(c.blobs.pending[i].file)) {
            // Dropping the other files may change errno, which has to tell the caller why this one
            // was not placed.
            int reason = errno;
            c.failed_blob_path = c.blobs.pending[i].path;
            // Takes entries 0 to i off the list, so that only the files after the failed one are
            // dropped: with i = 2 of 5, the last two. Those already placed stay.
            c.blobs.pending.erase(c.blobs.pending.begin(), c.blobs.pending.begin() + static_cast<long>(i) + 1);
            drop_blob_files(c);
            errno = reason;
            return false;
        }
    c.blobs.pending.clear();
    return true;
}

void drop_blob_files(Cells& c)
{
    for (const PendingBlob& blob : c.blobs.pending)
        drop_output_file(blob.file);
    c.blobs.pending.clear();
}

namespace {

// Whether a memo text holds what csv quotes, read once before it is written.
bool memo_needs_quotes(const Cells& c, MemoReader& memo, MemoValue value, bool& damaged)
{
    uint8_t piece[4096];
    damaged = false;
    // value is a copy, so the caller's own still has its full length and can be read again from
    // the start.
    while (value.length != 0) {
        size_t n = value.length < sizeof piece ? value.length : sizeof piece;
        if (!read_memo_bytes(memo, value, piece, n)) {
            damaged = true;
            return false;
        }
        if (holds_csv_specials(c, piece, n))
            return true;
    }
    return false;
}

}  // namespace

CellFault put_memo_cell(Cells& c, const ExportField& field, const uint8_t* bytes, uint32_t record)
{
    uint8_t piece[4096];
    MemoValue value;
    MemoReader& memo = *field.memo;
    if (!find_memo_value(memo, bytes, field.type, field.size, value))
        return CellFault::memo_not_found;
    // Zero in these four bytes makes the cell null, whatever the type. For a field of size 10 they
    // are bytes 4 to 7; the size must be at least 6.
    if (read_le32(bytes + field.size - 6) == 0) {
        put_null(c);
        return CellFault::none;
    }
    // Only MEMO counts as text; FMTMEMO takes the binary way with the other types.
    bool text = field.type == MEMO;
    // A blob directory comes before the database's deferred blobs: where one is set, large values
    // become files too.
    if (!text && !c.blobs.directory.empty())
        return put_blob_file(c, field, record, &value, nullptr, 0);
    // A large binary value goes into the database in pieces after its row, not gathered whole.
    if (!text && c.format == Format::database && value.length > large_blob_bytes &&
        value.inline_bytes == nullptr) {
        put_large_blob_cell(c, value.offset, value.length);
        return CellFault::none;
    }
    if (text && c.format == Format::csv && value.length <= sizeof piece) {
        // A value of one piece is read once, to see whether csv quotes it and to write it.
        size_t n = value.length;
        if (!read_memo_bytes(memo, value, piece, n))
            return CellFault::memo_damaged;
        begin_text(c, holds_csv_specials(c, piece, n));
        put_text_bytes(c, piece, n, true);
        end_text(c);
        return CellFault::none;
    }
    if (text) {
        // Quoting must be settled before the first byte is put, so a csv memo longer than one
        // piece is read through once to decide and once more to write.
        bool quoted = false;
        if (c.format == Format::csv) {
            bool damaged = false;
            quoted = memo_needs_quotes(c, memo, value, damaged);
            if (damaged)
                return CellFault::memo_damaged;
        }
        begin_text(c, quoted);
    } else {
        begin_binary(c);
    }
    while (value.length != 0) {
        if (stop_signal != 0)
            return CellFault::interrupted;
        // 5000 bytes make pieces of 4096 and 904. After the second read the length is 0, which
        // tells put_text_bytes that this is the last piece.
        size_t n = value.length < sizeof piece ? value.length : sizeof piece;
        if (!read_memo_bytes(memo, value, piece, n))
            return CellFault::memo_damaged;
        if (text)
            put_text_bytes(c, piece, n, value.length == 0);
        else
            put_binary_bytes(c, piece, n);
    }
    if (text) {
        end_text(c);
    } else {
        end_binary(c);
    }
    return CellFault::none;
}
