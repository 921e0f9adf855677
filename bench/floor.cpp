// The I/O floor of a conversion: reads the whole table and writes as many
// bytes as the conversion wrote, each through a 16,384-byte stdio buffer.
//   floor TABLE OUTPUT BYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: floor TABLE OUTPUT BYTES\n");
        return 2;
    }
    constexpr size_t size = 16384;
    static char in_buffer[size], out_buffer[size], chunk[size];
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out)
        return 1;
    std::setvbuf(in, in_buffer, _IOFBF, size);
    std::setvbuf(out, out_buffer, _IOFBF, size);
    unsigned long long left = std::strtoull(argv[3], nullptr, 10);
    size_t got;
    unsigned checksum = 0;
    while ((got = std::fread(chunk, 1, size, in)) > 0)
        checksum += static_cast<unsigned char>(chunk[got - 1]);
    std::memset(chunk, ' ', size);
    chunk[0] = static_cast<char>(checksum);
    while (left > 0) {
        size_t n = left < size ? static_cast<size_t>(left) : size;
        if (std::fwrite(chunk, 1, n, out) != n)
            return 1;
        left -= n;
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
