// The shortest decimal text of a double.
#pragma once

// The shortest decimal text that reads back as value, byte for byte as
// std::to_chars writes it (at most 32 bytes); a finite value.
char* put_shortest(char* out, double value);
