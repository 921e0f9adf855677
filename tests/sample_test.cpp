/*
 * Compares the shipped sample table byte for byte with a freshly built one, so neither can change
 * alone.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/sample_table.h"

namespace {

TEST(SampleTable, ShippedTableIsWhatTheGeneratorWrites)
{
    std::string shipped = read_file(SAMPLE_TABLE);
    Bytes generated = build_table(sample_table());
    EXPECT_EQ(shipped, std::string(generated.begin(), generated.end()));
}

}  // namespace
