// The I/O floor of a conversion: reads the whole table (and its memo file,
// when one is named) and writes as many bytes as the conversion wrote, each
// through a 16,384-byte stdio buffer.
//   floor TABLE OUTPUT BYTES [MEMO]
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t size = 16384;
char in_buffer[size], out_buffer[size], chunk[size];

// Reads the file whole; false when it cannot be opened.
bool read_whole(const char* path, unsigned& checksum)
{
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    std::setvbuf(in, in_buffer, _IOFBF, size);
    size_t got;
    while ((got = std::fread(chunk, 1, size, in)) > 0)
        checksum += static_cast<unsigned char>(chunk[got - 1]);
    std::fclose(in);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: floor TABLE OUTPUT BYTES [MEMO]\n");
        return 2;
    }
    unsigned checksum = 0;
    if (!read_whole(argv[1], checksum) || (argc == 5 && !read_whole(argv[4], checksum)))
        return 1;
    FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    std::setvbuf(out, out_buffer, _IOFBF, size);
    unsigned long long left = std::strtoull(argv[3], nullptr, 10);
    std::memset(chunk, ' ', size);
    chunk[0] = static_cast<char>(checksum);
    while (left > 0) {
        size_t n = left < size ? static_cast<size_t>(left) : size;
        if (std::fwrite(chunk, 1, n, out) != n)
            return 1;
        left -= n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
