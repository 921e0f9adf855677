// Writes the sample table: make_sample PATH
#include <cstdio>

#include "support/sample_table.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample PATH\n");
        return 2;
    }
    write_table(argv[1], sample_table());
    return 0;
}
