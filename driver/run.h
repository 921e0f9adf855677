// The run sequence: from the command line to the final count.
#pragma once

// Converts the table named by argv[1] into the text file argv[2], with the
// options argv[3] onward; returns the exit status.
int run_dbscribe(int argc, char** argv);
