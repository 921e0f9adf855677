// The shortest decimal text of a double.
#pragma once

// The shortest decimal digits that read back as value, in the form of
// ECMAScript's Number::toString (what JSON.stringify and browsers write):
// plain from 1e-6 up to below 1e21 (33000000, 0.000001), with an exponent
// outside (1e+21, 1.5e-7): at most 25 bytes, in 48 bytes of room. -0 keeps its sign, so that it
// reads back as itself. A finite value.
char* put_shortest(char* out, double value);
