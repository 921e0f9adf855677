// The shortest decimal text of a double.
#pragma once

// The shortest decimal text that reads back as value, byte for byte as
// std::to_chars writes it, its digits from Dragonbox: at most 25 bytes,
// in 48 bytes of room. A finite value.
char* put_shortest(char* out, double value);
