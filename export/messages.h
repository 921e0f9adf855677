// The messages of dbscribe-export: its name, then the text, on standard error.
#pragma once

void message(const char* format, ...) __attribute__((format(printf, 1, 2)));
