// A second opinion on memo files: ones written by pxlib, an independent
// Paradox library, read here value for value.
#include <gtest/gtest.h>

extern "C" {  // pxlib's header declares C functions without saying so
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "support/conversion.h"

namespace {

// The upper-case hexadecimal digits of n bytes.
std::string hex_text(const char* bytes, int n)
{
    return hex(Bytes(bytes, bytes + n));
}

// pxlib's own opening of a memo file reads each 12-byte block header into 9
// bytes and aborts, so its blob object gets a stream from here; its reading
// functions then work.
// The stream and the blob object each call these with themselves first.
template <typename Caller>
size_t memo_read(Caller*, pxstream_t* stream, size_t n, void* bytes)
{
    return std::fread(bytes, 1, n, stream->s.fp);
}
template <typename Caller>
int memo_seek(Caller*, pxstream_t* stream, long offset, int whence)
{
    return std::fseek(stream->s.fp, offset, whence);
}
template <typename Caller>
long memo_tell(Caller*, pxstream_t* stream)
{
    return std::ftell(stream->s.fp);
}

pxblob_t* open_px_memo_file(pxdoc_t* doc, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    pxblob_t* blob = PX_new_blob(doc);
    auto* stream = static_cast<pxstream_t*>(std::calloc(1, sizeof(pxstream_t)));
    stream->type = pxfIOFile;
    stream->mode = pxfFileRead;
    stream->close = 1;
    stream->s.fp = file;
    stream->read = memo_read<pxdoc_t>;
    stream->seek = memo_seek<pxdoc_t>;
    stream->tell = memo_tell<pxdoc_t>;
    blob->mb_stream = stream;
    blob->mb_name = strdup(path.c_str());
    blob->mb_head = static_cast<mbhead_t*>(std::calloc(1, sizeof(mbhead_t)));
    blob->read = memo_read<pxblob_t>;
    blob->seek = memo_seek<pxblob_t>;
    blob->tell = memo_tell<pxblob_t>;
    doc->px_blob = blob;
    return blob;
}

// Memo and binary values of every length class: none, in the record, in a
// shared block, in blocks of their own.
std::string random_memo(std::mt19937_64& random)
{
    static const size_t lengths[] = {0, 3, 10, 11, 200, 2000, 5000, 20000};
    std::string text(lengths[random() % 8] + random() % 4, ' ');
    for (char& c : text)
        c = static_cast<char>(' ' + random() % 95);
    return text;
}

TEST(SecondOpinion, MemoFilesWrittenByPxlibAgreeValueForValue)
{
    const int records = 300;
    PX_boot();
    TempDir dir;
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(std::malloc(2 * sizeof(pxfield_t)));  // pxlib frees it
    fields[0] = pxfield_t{strdup("Notes"), pxfMemoBLOb, 20, 0};
    fields[1] = pxfield_t{strdup("Data"), pxfBLOb, 15, 0};
    ASSERT_GE(PX_create_file(doc, fields, 2, (dir / "PX.DB").c_str(), pxfFileTypNonIndexDB), 0);
    pxblob_t* blob = PX_new_blob(doc);
    ASSERT_GE(PX_create_blob_file(blob, (dir / "PX.MB").c_str()), 0);
    doc->px_blob = blob;
    std::mt19937_64 random(1222);
    for (int r = 0; r < records; ++r) {
        char data[35] = {};
        std::string note = random_memo(random);
        std::string bytes = random_memo(random);
        for (char& c : bytes)
            c = static_cast<char>(random());
        PX_put_data_blob(doc, data, 20, note.data(), static_cast<int>(note.size()));
        PX_put_data_blob(doc, data + 20, 15, bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_GE(PX_put_record(doc, data), 0);
    }
    PX_close_blob(blob);
    PX_close(doc);
    PX_delete(doc);

    RunResult run = run_program(dir.path, {"PX", "OUT.TXT", "O2"});
    ASSERT_EQ(run.status, 0) << run.console;
    std::istringstream text(read_file(dir / "OUT.TXT"));

    doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, (dir / "PX.DB").c_str()), 0);
    blob = open_px_memo_file(doc, dir / "PX.MB");
    ASSERT_NE(blob, nullptr);
    std::vector<char> record(35);
    int mismatches = 0;
    for (int r = 0; r < records; ++r) {
        ASSERT_NE(PX_get_record(doc, r, record.data()), nullptr);
        std::string values[2];
        for (int f = 0; f < 2; ++f) {
            int modification = 0;
            int length = 0;
            char* value = nullptr;
            PX_get_data_blob(doc, record.data() + 20 * f, f == 0 ? 20 : 15, &modification, &length, &value);
            values[f] = f == 0 ? std::string(value ? value : "", value ? static_cast<size_t>(length) : 0)
                               : hex_text(value, value ? length : 0);
            if (value)
                doc->free(doc, value);
        }
        std::string line;
        std::getline(text, line);
        if (line != values[0] + "\t" + values[1] + "\r" && ++mismatches <= 3)
            ADD_FAILURE() << "record " << r << ": " << line.substr(0, 80) << "\n  pxlib: " << values[0].substr(0, 40)
                          << " / " << values[1].substr(0, 40);
    }
    EXPECT_EQ(mismatches, 0);
    doc->px_blob = nullptr;
    PX_delete_blob(blob);
    PX_close(doc);
    PX_delete(doc);
}

}  // namespace
