// Dates, times and timestamps in PostgreSQL's types: its years before 1
// as BC years, and what its types cannot hold as null, counted.
#pragma once

#include <cstdint>

struct Cells;

void put_postgresql_date(Cells& c, int32_t day);
void put_postgresql_time(Cells& c, int32_t milliseconds);
void put_postgresql_timestamp(Cells& c, double milliseconds);

// A null for a value that PostgreSQL's type cannot hold, counted.
void put_unheld_value(Cells& c);
