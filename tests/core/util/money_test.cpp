/*
 * Checks the conversion between decimal text and a signed 64-bit count of hundredths, in both
 * directions. Parsing is strict and accepts a range symmetric around zero, while formatting covers
 * every 64-bit value.
 */
#include "core/util/money.h"

#include <gtest/gtest.h>

#include <limits>

namespace zlv::core {
namespace {

TEST(Money, ParseCentsAcceptsPlainAmounts) {
    struct Case {
        const char* text;
        std::int64_t cents;
    };
    // A single decimal digit means tenths, so 12.5 is 1250. The largest amount is 2^63 - 1
    // hundredths: 92233720368547758 scaled by 100 ends in 800, which leaves room for at most 07
    // more.
    const Case cases[] = {
        {"12", 1200},
        {"12.5", 1250},
        {"12.34", 1234},
        {"-0.01", -1},
        {"0", 0},
        {"-0", 0},
        {"007.10", 710},
        {"-12.3", -1230},
        {"92233720368547758.07", std::numeric_limits<std::int64_t>::max()},
        {"-92233720368547758.07", -std::numeric_limits<std::int64_t>::max()},
        {"92233720368547758", 9223372036854775800},
    };
    for (const Case& c : cases) {
        const auto v = parseCents(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.cents) << c.text;
    }
}

TEST(Money, ParseCentsRejectsEverythingElse) {
    // Blanks, a plus sign, a decimal comma and a missing digit on either side of the point are all
    // refused. The long numbers fail at different steps: reading the digits, scaling by 100, or
    // adding the hundredths.
    const char* bad[] = {
        "",
        "-",
        "+1",
        "12.345",
        ".5",
        "12.",
        "1,5",
        " 1",
        "1 ",
        "1.2.3",
        "--1",
        "1e3",
        "0x10",
        "-.5",
        "92233720368547758.08",   // one hundredth beyond the largest amount
        "-92233720368547758.08",  // the most negative 64-bit value is outside the range
        "92233720368547759",      // fits as digits, overflows when scaled
        "9223372036854775808",    // the digits alone overflow
        "100000000000000000000",
    };
    for (const char* text : bad) EXPECT_FALSE(parseCents(text).has_value()) << text;
}

TEST(Money, FormatCents) {
    EXPECT_EQ(formatCents(0), "0.00");
    EXPECT_EQ(formatCents(5), "0.05");
    // The whole part of -5 / 100 is zero and carries no sign, so the minus must be written
    // separately.
    EXPECT_EQ(formatCents(-5), "-0.05");
    EXPECT_EQ(formatCents(-150), "-1.50");
    EXPECT_EQ(formatCents(1234), "12.34");
    EXPECT_EQ(formatCents(std::numeric_limits<std::int64_t>::max()), "92233720368547758.07");
    EXPECT_EQ(formatCents(-std::numeric_limits<std::int64_t>::max()), "-92233720368547758.07");
    // The smallest value has no positive counterpart in 64 bits, so formatting cannot simply
    // negate it. Parsing refuses this same text.
    EXPECT_EQ(formatCents(std::numeric_limits<std::int64_t>::min()), "-92233720368547758.08");
}

TEST(Money, FormatThenParseIsIdentity) {
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-99}, std::int64_t{100},
                           std::int64_t{123456789}, std::numeric_limits<std::int64_t>::max() - 1}) {
        EXPECT_EQ(parseCents(formatCents(v)), v);
    }
}

}  // namespace
}  // namespace zlv::core
