// The progress line of a table on standard error.
#pragma once

#include <chrono>
#include <cstdint>

// What the line shows, and how much of it is on the terminal.
struct Progress {
    bool shown;
    const char* table;
    uint32_t total;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
    int drawn;  // characters of the line shown, 0 for none
};

// Shows records done of the total, at most ten times a second.
void show_progress(Progress& progress, uint32_t done);
// Clears the line, if one is shown.
void clear_progress(Progress& progress);
