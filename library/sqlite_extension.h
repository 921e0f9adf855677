// The parts of the SQLite extension (paradox.so), for library/ alone.
#pragma once

#include <sqlite3ext.h>

// The module of paradox_tables('dir'): a folder's tables, a row each.
sqlite3_module tables_module();
