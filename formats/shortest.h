// The shortest decimal text of a double.
#pragma once

// The shortest decimal text that reads back as value, its digits from
// Dragonbox, in the form ECMAScript's Number::toString writes (what
// browsers and JSON.stringify write): at most 25 bytes, in 48 bytes of
// room. A finite value.
char* put_shortest(char* out, double value);

// value rounded to 15 significant digits, as printf's %.15g rounds it:
// what a double holds of any decimal, and what spreadsheets show.
double rounded_to_15_digits(double value);

// The text of value rounded to 15 significant digits, in put_shortest's
// form and room: the shortest text of rounded_to_15_digits(value).
char* put_amount(char* out, double value);
