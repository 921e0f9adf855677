// The text of the records being converted, gathered so that the text file
// gets whole records in runs of about the stream's buffer size, each
// written at once. Should a write fail, the file is cut back to the end of
// its last complete record, so that no part of a record stays in it.
#pragma once

#include <cstddef>
#include <cstdio>

// Starts the text of a conversion into out, the text file name.
void begin_record_text(FILE* out, const char* name);

// Room for the next needed bytes of text; what came before is handed to out
// first if the record has grown too long to hold them.
char* text_space(FILE* out, size_t needed);

// The text now ends at end (inside the last space given).
void text_written(char* end);

// Ends a record: its text is handed to out with the records before it once
// they make a run worth a write.
void end_record_text(FILE* out);

// Writes all the text gathered so far to out. A failed write
// cuts the file back to its last complete record and ends the run with
// "Write error on" the name.
void put_record_text(FILE* out);

// Drops the record being converted, after a value of it turned out to be
// damaged: the complete records before it reach the file, and whatever of
// it had been written already is cut off again.
void abandon_record_text();
