// The text of the records being converted, gathered so that the stream gets
// whole records in runs of a few kilobytes.
#pragma once

#include <cstddef>
#include <cstdio>

// Room for the next needed bytes of text; what came before is handed to out
// first if the record has grown too long to hold them.
char* text_space(FILE* out, size_t needed);

// The text now ends at end (inside the last space given).
void text_written(char* end);

// Appends one of the style's texts (n below 32; 32 bytes readable at text).
void append_style_text(FILE* out, const char* text, size_t n);

// Ends a record: its text is handed to out with the records before it once
// they make a run worth a call to the stream.
void end_record_text(FILE* out);

// Hands all the text gathered so far to out.
void put_record_text(FILE* out);
