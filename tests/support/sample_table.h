// The sample table shipped in examples/.
#pragma once

#include "support/table_writer.h"

TableSpec sample_table();
