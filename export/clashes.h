// The tables of a run and where each goes, checked before anything is
// written: no output may land on a table or memo file of the run, nor on
// another table's output, whatever links lead there.
#pragma once

#include <string>
#include <vector>

// A table of the command line, with the output it goes into, or why it does not.
struct TableJob {
    std::string argument;
    std::string output;  // empty: standard output; for a database, the one it goes into
    const std::vector<std::string>* names;  // of its directory
    std::string refusal;  // the message of a table that is not exported
};

// Whether the outputs, files where outputs_are_files, stand apart from the
// run's inputs and from one another; false after a message naming both.
bool outputs_stand_apart(const std::vector<TableJob>& jobs, bool outputs_are_files);
