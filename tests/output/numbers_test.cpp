#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/numbers.h"

namespace {

thread_local std::vector<char> buffer(number_text_capacity);

std::string ours(char* (*put)(char*, double, int), double value, int precision)
{
    return std::string(buffer.data(), put(buffer.data(), value, precision));
}

enum class Form { significant, padded_significant, fixed, padded_fixed };

const char* form_name(Form form)
{
    const char* const names[] = {"%.15g", "% 17.15g", "%.*f", "% 17.*f"};
    return names[static_cast<int>(form)];
}

// The text snprintf gives for the form, each written with its own literal format.
std::string printf_text(Form form, double value, int precision)
{
    thread_local std::vector<char> text(number_text_capacity);
    int n = 0;
    switch (form) {
    case Form::significant: n = std::snprintf(text.data(), text.size(), "%.15g", value); break;
    case Form::padded_significant: n = std::snprintf(text.data(), text.size(), "% 17.15g", value); break;
    case Form::fixed: n = std::snprintf(text.data(), text.size(), "%.*f", precision, value); break;
    case Form::padded_fixed: n = std::snprintf(text.data(), text.size(), "% 17.*f", precision, value); break;
    }
    return std::string(text.data(), static_cast<size_t>(n));
}

char* significant(char* out, double value, int) { return put_significant(out, value); }
char* padded_significant(char* out, double value, int) { return put_padded_significant(out, value); }

// Compares every double form with printf; returns the number of mismatches
// (the first few are reported).
int compare_doubles(double value, const std::vector<int>& precisions, std::atomic<int>& reported)
{
    int mismatches = 0;
    auto check = [&](Form form, const std::string& got, int precision) {
        std::string want = printf_text(form, value, precision);
        if (got != want) {
            ++mismatches;
            if (reported++ < 10)
                ADD_FAILURE() << form_name(form) << " precision " << precision << " of " << std::hexfloat << value
                              << ": got \"" << got << "\" want \"" << want << "\"";
        }
    };
    check(Form::significant, ours(significant, value, 0), 15);
    check(Form::padded_significant, ours(padded_significant, value, 0), 15);
    for (int precision : precisions) {
        check(Form::fixed, ours(put_fixed, value, precision), precision);
        check(Form::padded_fixed, ours(put_padded_fixed, value, precision), precision);
    }
    return mismatches;
}

double from_bits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Values of every kind the writers can meet, drawn from one seeded generator.
std::vector<double> sample_doubles(size_t count)
{
    std::mt19937_64 random(20261222);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  0.5, 1.5, 2.5, 0.125, 0.375, 1e15, 1e16, 1e17, 999999999999999.5,
                                  9.9999999999999995e14, 0.00001, 0.0001, 0.00009999999999999999};
    for (int e = -330; e <= 310; ++e) {
        double power = std::pow(10.0, e);
        values.insert(values.end(), {power, -power, std::nextafter(power, 0.0), std::nextafter(power, INFINITY)});
    }
    std::uniform_int_distribution<int> kind(0, 7);
    while (values.size() < count) {
        switch (kind(random)) {
        case 0:
        case 1:  // any bit pattern
            values.push_back(from_bits(random()));
            break;
        case 2: {  // money: cents and ties at the third decimal
            int64_t cents = static_cast<int64_t>(random() % 100000000000ULL) - 50000000000LL;
            values.push_back(static_cast<double>(cents) / 100.0 + (random() % 2 ? 0.005 : 0.0));
            break;
        }
        case 3: {  // near a rounding tie x.xx5 at some decimal place
            int places = static_cast<int>(random() % 18);
            double base = std::round(std::ldexp(static_cast<double>(random() >> 11), -30) * std::pow(10.0, places));
            double tie = (base + 0.5) / std::pow(10.0, places);
            values.push_back(std::nextafter(tie, random() % 2 ? INFINITY : -INFINITY));
            values.push_back(tie);
            break;
        }
        case 4: {  // many digits: ratios
            double a = static_cast<double>(random() % 10000000) + 1, b = static_cast<double>(random() % 9999) + 1;
            values.push_back((random() % 2 ? a : -a) / b);
            break;
        }
        case 5:  // subnormals
            values.push_back(from_bits(random() % 0x0010000000000000ULL | (random() % 2) << 63));
            break;
        case 6: {  // huge and tiny magnitudes
            double mantissa = 1.0 + static_cast<double>(random() >> 11) / 9007199254740992.0;
            values.push_back(std::ldexp(mantissa, static_cast<int>(random() % 2098) - 1074));
            break;
        }
        default: {  // integers and halves
            double whole = static_cast<double>(static_cast<int64_t>(random() % 20000000000000000ULL) - 10000000000000000LL);
            values.push_back(random() % 2 ? whole : whole / 2);
            break;
        }
        }
    }
    return values;
}

TEST(NumberTexts, DoublesMatchPrintfInEveryForm)
{
    std::vector<int> precisions;
    for (int p = 0; p <= 40; ++p)
        precisions.push_back(p);
    std::vector<double> values = sample_doubles(1000000);
    std::atomic<int> reported = 0, mismatches = 0;
    // Every precision for a first share of the values, the money form for all;
    // printf's exact conversions are slow, so the values are shared out among threads.
    const size_t thread_count = 8;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            const std::vector<int> money = {2};
            for (size_t i = t; i < values.size(); i += thread_count)
                mismatches += compare_doubles(values[i], i < 20000 ? precisions : money, reported);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// Every binary exponent, the doubles nearest to a halfway point between
// two 15-digit texts at every decimal exponent, and every power of ten
// (each with its neighbours): where rounding from a product of limited
// precision and placing a value among the powers of ten are hardest.
std::vector<double> hard_doubles()
{
    std::mt19937_64 random(1222);
    std::vector<double> values;
    for (int exponent = -1074; exponent <= 1023; ++exponent)
        for (int i = 0; i < 8; ++i) {
            uint64_t mantissa = i == 0 ? 0 : i == 1 ? (uint64_t{1} << 52) - 1 : random() & ((uint64_t{1} << 52) - 1);
            double value = std::ldexp(1.0 + static_cast<double>(mantissa) / 0x1p52, exponent);
            if (std::isfinite(value))
                values.push_back(value);
        }
    for (int exponent = -307; exponent <= 307; ++exponent)
        for (int i = 0; i < 16; ++i) {
            // N.5 x 10^(exponent - 14) for a 15-digit N, rounded to a double.
            uint64_t n = 100000000000000 + random() % 900000000000000;
            std::string text = std::to_string(n) + "5e" + std::to_string(exponent - 15);
            double tie = std::strtod(text.c_str(), nullptr);
            values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, INFINITY)});
        }
    // Powers of ten and their neighbours, where the decimal exponent changes.
    for (int exponent = -323; exponent <= 308; ++exponent) {
        double power = std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
        values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, INFINITY)});
    }
    return values;
}

TEST(NumberTexts, EveryBinaryExponentAndTheNearestTies)
{
    std::vector<double> values = hard_doubles();
    ASSERT_GT(values.size(), 40000u);
    std::atomic<int> reported = 0, mismatches = 0;
    const size_t thread_count = 8;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = t; i < values.size(); i += thread_count)
                mismatches += compare_doubles(values[i], {2, 15}, reported);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberTexts, LargePrecisions)
{
    std::atomic<int> reported = 0;
    int mismatches = 0;
    std::vector<double> values = sample_doubles(300);
    for (size_t i = 0; i < values.size(); ++i)
        mismatches += compare_doubles(values[i], i < 40 ? std::vector<int>{1100, 4000, 32767} : std::vector<int>{100, 350, 1074}, reported);
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberTexts, IntegersMatchPrintf)
{
    std::mt19937 random(7);
    char text[32];
    int mismatches = 0;
    for (int64_t i = 0; i < 1200000; ++i) {
        int32_t value = i < 70000 ? static_cast<int32_t>(i - 35000) : static_cast<int32_t>(random());
        if (i == 70000)
            value = INT32_MIN;
        if (i == 70001)
            value = INT32_MAX;
        // Each power of ten and its neighbours, either sign.
        if (i >= 70002 && i < 70002 + 60) {
            int64_t power = 1;
            for (int k = 0; k < (i - 70002) / 6; ++k)
                power *= 10;
            int64_t near = power + (i - 70002) % 3 - 1;
            value = static_cast<int32_t>((i - 70002) % 6 < 3 ? near : -near);
        }
        std::snprintf(text, sizeof text, "%d", value);
        mismatches += std::string(buffer.data(), put_int(buffer.data(), value)) != text;
        std::snprintf(text, sizeof text, "% 6d", value);
        mismatches += std::string(buffer.data(), put_padded_int(buffer.data(), value)) != text;
        std::snprintf(text, sizeof text, "% 11d", value);
        mismatches += std::string(buffer.data(), put_padded_long(buffer.data(), value)) != text;
        auto count = i == 70001 ? UINT32_MAX : static_cast<uint32_t>(value);
        std::snprintf(text, sizeof text, "%u", count);
        mismatches += std::string(buffer.data(), put_unsigned(buffer.data(), count)) != text;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
