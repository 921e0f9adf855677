// The messages of dbscribe-export: its name, then the text, on standard error.
#pragma once

#include <cstddef>
#include <string>

void message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where a table's messages go: standard error, or, while tables are
// converted at once, the table's own text, shown in its turn.
struct Messages {
    std::string* kept = nullptr;
};
void tell(const Messages& to, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The notice of the companion files of tables left out of the arguments, if any.
void tell_skipped_companions(size_t skipped, bool quiet);

// The last line of a run of several tables of which some failed, or were
// salvaged with records or values lost.
void tell_failed_tables(size_t failed, size_t lossy, size_t tables);

// Prints the text on standard output; false after a message where that
// failed. A reader that went away ends the run as the signal would.
bool print_text(const std::string& text);
