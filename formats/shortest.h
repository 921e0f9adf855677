// The shortest decimal text of a double.
#pragma once

// The shortest decimal text that reads back as value, its digits from
// Dragonbox, in the form ECMAScript's Number::toString writes (what
// browsers and JSON.stringify write): at most 25 bytes, in 48 bytes of
// room. A finite value.
char* put_shortest(char* out, double value);
