// The export's numbers: Dragonbox's shortest digits in the form of
// ECMAScript's Number::toString, against a form written here on its own.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "formats/shortest.h"

namespace {

// The shortest digits as std::to_chars finds them, in ECMAScript's
// Number::toString form, written here on their own.
std::string ecmascript_text(double value)
{
    // Negative zero compares equal to zero, so it too gives "0" without a sign.
    if (value == 0)
        return "0";
    // Room enough: the shortest form has at most 17 digits, a point and an exponent such as e-324.
    // The sign is left out by fabs and put back below.
    char text[48];
    char* end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific).ptr;
    std::string scientific(text, end);
    size_t e = scientific.find('e');
    // Takes the point out of the digits: "1.5e-07" has its e at 3 and gives "15", while "1e+21"
    // has its e at 1 and no point to skip.
    std::string digits = scientific.substr(0, 1) + (e > 1 ? scientific.substr(2, e - 2) : "");
    // The place of the decimal point counted from the start of the digits. For 1.5e-07 it is -7 +
    // 1 = -6, for 229709.03 it is 6.
    int point = std::stoi(scientific.substr(e + 1)) + 1;
    int k = static_cast<int>(digits.size());
    std::string sign = value < 0 ? "-" : "";
    // Whole numbers, padded with zeros: 33000000 has the digits "33" and its point at 8, so six
    // zeros follow. 1e20 has its point at 21 and is still written out; 1e21 has it at 22 and takes
    // an exponent.
    if (k <= point && point <= 21)
        return sign + digits + std::string(static_cast<size_t>(point - k), '0');
    // The point falls among the digits: "22970903" with the point at 6 becomes 229709.03.
    if (0 < point && point <= 21)
        return sign + digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    // 1e-6 has its point at -5 and gets five zeros after "0.", making 0.000001. 1e-7 has it at -6,
    // fails the test and goes on to the exponent form.
    if (-6 < point && point <= 0)
        return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    // Back to the exponent of the first digit. to_string drops the padding to_chars gives it, so
    // e-07 becomes e-7, and a single digit gets no point, as in 1e+21.
    int power = point - 1;
    return sign + digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (power < 0 ? "-" : "+") +
           std::to_string(power < 0 ? -power : power);
}

TEST(ExportNumbers, ShortestDigitsInTheFormOfEcmaScript)
{
    // Fixed answers for both writers, so that a mistake they share cannot pass as agreement. The
    // pairs sit on both sides of the limits at 1e21 and 1e-6. 9007199254740993 is no double and
    // becomes its even neighbour, and 2^60 shows zeros after its 16 shortest digits.
    const std::pair<double, const char*> known[] = {
        {33000000, "33000000"}, {1e6, "1000000"}, {1e-6, "0.000001"}, {229709.03, "229709.03"}, {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"}, {-2.5e-8, "-2.5e-8"}, {1e-7, "1e-7"}, {999999999999999900000.0, "999999999999999900000"},
        {-0.0, "0"}, {0.0, "0"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"}, {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {0.1 + 0.2, "0.30000000000000004"}, {123e-20, "1.23e-18"}, {0.000001234, "0.000001234"}, {1e300, "1e+300"},
        {9007199254740993.0, "9007199254740992"}, {1152921504606846976.0, "1152921504606847000"},
        {5e-7, "5e-7"}, {9.999999999999997e-7, "9.999999999999997e-7"}, {9.999999999999999e+20, "999999999999999900000"}, {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"}, {1.5, "1.5"}, {0.5, "0.5"}, {2.5e-6, "0.0000025"},
    };
    for (const auto& [value, text] : known) {
        char ours[48];
        // The string takes just what put_shortest wrote, so no terminating zero is relied on.
        EXPECT_EQ(std::string(ours, put_shortest(ours, value)), text) << text;
        EXPECT_EQ(ecmascript_text(value), text);
    }
}

// Against the form above, on every kind of double.
TEST(ExportNumbers, ShortestTextsOfManyDoubles)
{
    // A fixed seed gives the same doubles in every run, so a mismatch can be found again.
    std::mt19937_64 random(42);
    std::vector<double> values = {0.1, 0.2, 0.3, 1e6, 1e15, 1e-7, 0.0001, 0.00012, 123456789012345.0, 1250.75,
                                  -310.2, 1e-5, 9.5, 0.5, 100, 1e21, 4503599627370495.0, 2.5e-7, 99.99,
                                  -0.0, 0.001, 1e22, 1e-6, 5e-324, 1.7976931348623157e308, 1e100, 123e-300};
    for (int i = 0; i < 200000; ++i) {
        // Random bits reach every exponent, the subnormals and both signs. Infinities and NaNs are
        // left out because to_chars writes them without the exponent that ecmascript_text looks
        // for.
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
        // Decimal amounts: a whole number from -50000000000 up to just under 50000000000, divided
        // by a power of ten from 10^0 to 10^17.
        int64_t units = static_cast<int64_t>(random() % 100000000000ull) - 50000000000ll;
        values.push_back(static_cast<double>(units) / std::pow(10.0, static_cast<double>(random() % 18)));
        values.push_back(std::ldexp(static_cast<double>(random() % 1000000), static_cast<int>(random() % 80) - 40));
        // Every significand between 2^-8 and 2^54, where most table values are.
        double significand = 1 + static_cast<double>(random() >> 12) * 0x1p-52;
        // The shift leaves 52 random bits, a full fraction, so the significand lies from 1 up to
        // but not including 2. The exponent runs from -8 to 53.
        values.push_back(std::ldexp(significand, static_cast<int>(random() % 62) - 8));
        values.push_back(static_cast<double>(random() % 100000) / 3.0);
        values.push_back(std::sqrt(static_cast<double>(random() % 1000000)));
        // The last double below a power of two, where the spacing between doubles changes.
        values.push_back(std::nextafter(std::ldexp(1.0, static_cast<int>(random() % 62) - 8), 0.0));
    }
    int mismatches = 0;
    for (double value : values) {
        char ours[48];
        std::string got(ours, put_shortest(ours, value));
        std::string want = ecmascript_text(value);
        // Only a difference raises the count, and only the first ten are printed; the check after
        // the loop still reports how many there were.
        if (got != want && ++mismatches <= 10)
            ADD_FAILURE() << want << " written as " << got;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

namespace {

// Amounts rounded to 15 significant digits as printf's %.15g rounds them,
// and their text as the shortest text of that double: on whole cents a few
// units of the last place off, ties of the 16th digit, and any double.
TEST(ExportNumbers, AmountsRoundedTo15DigitsAsPrintfRoundsThem)
{
    std::mt19937_64 random(7);
    std::vector<double> values = {0.16999999999999998, 7.489999999999999, 2514.6499999999996, 0.1 + 0.2,
                                  1234567890123.455, 9999999999999.995, 999999999999999.5, 0.30000000000000004,
                                  1e13 - 0.005, 5e-324, 1.7976931348623157e308, 1.0000000000000002, 123456789012345.67,
                                  -0.0, 0.0, 1e-30 / 3, 12345678901234567890.0};
    for (int i = 0; i < 200000; ++i) {
        int64_t cents = static_cast<int64_t>(random() % 2000000000000000ull) - 1000000000000000ll;
        double amount = static_cast<double>(cents) / 100;
        int steps = static_cast<int>(random() % 7) - 3;
        for (int s = 0; s < (steps < 0 ? -steps : steps); ++s)
            amount = std::nextafter(amount, steps < 0 ? -INFINITY : INFINITY);
        values.push_back(amount);
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
        values.push_back(static_cast<double>(random() % 10000000000000000ull) / std::pow(10.0, static_cast<double>(random() % 20)));
    }
    int wrong = 0;
    for (double value : values) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", value);
        double expected = std::strtod(text, nullptr);
        if (!std::isfinite(expected))
            expected = value;  // past the largest double: it stays
        char written[48];
        std::string amount(written, put_amount(written, value));
        std::string shortest = ecmascript_text(expected);
        if ((rounded_to_15_digits(value) != expected || amount != shortest) && ++wrong <= 5)
            ADD_FAILURE() << text << " from " << ecmascript_text(value) << ": " << amount;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
