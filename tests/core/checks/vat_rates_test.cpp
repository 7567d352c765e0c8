// Command 50 answers: rate texts, where the rates start, and the states.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/checks/vat_rates.h"

namespace {

using namespace zlv::core;
using V = VatRateState;

// A text with a dot is read as percent with at most two decimals, so "7.5" gives 750 and "19.005"
// is refused. Without a dot the size decides: up to 99 the number is whole percents ("99" gives
// 9900), from 100 on it is already hundredths ("100" gives 100, which is 1.00 percent).
TEST(VatRates, RateTexts) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> hundredths;
    };
    const std::vector<Case> cases = {
        {"19", 1900},
        {"1900", 1900},
        {"10000", 10000},
        {"10001", 10001},
        {"7.5", 750},
        {".5", 50},
        {"20.", 2000},
        {"150.00", 15000},
        {" 19.00\r\n", 1900},
        {"0", 0},
        {"99", 9900},
        {"100", 100},
        {"999999", 999999},
        {"19.005", std::nullopt},
        {"-1", std::nullopt},
        {"1000000", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"+-1", std::nullopt},
        {"a", std::nullopt},
        // Hundredths that do not fit 32 bits are unreadable, never wrapped.
        {"21474837.00", std::nullopt},
        {"99999999999999999999.00", std::nullopt},
        {"21474836.47", 2147483647},
    };
    for (const Case& c : cases) {
        // No readable case gives -7, so it shows that a refused text leaves the output untouched.
        std::int32_t out = -7;
        const bool ok = parseVatRateText(c.text, out);
        EXPECT_EQ(ok, c.hundredths.has_value()) << c.text;
        EXPECT_EQ(out, c.hundredths.value_or(-7)) << c.text;
    }
}

TEST(VatRates, AnswersAndStates) {
    // The leading 0 is the error code and the closing tab adds no field, so eight fields remain
    // and TaxA is the second.
    const VatRatesRead eight = parseVatRatesAnswer("0\t19.00\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01\t");
    ASSERT_TRUE(eight.parsed);
    EXPECT_TRUE(eight.ok);
    EXPECT_EQ(eight.message, "command 50 TaxA..TaxG parsed");
    const std::vector<std::int32_t> expected = {1900, 900, 0, 10000, 10001, 10001, 10001};
    // 10000 hundredths mark an exempt group and 10001 a disabled one, while a rate of 0 is still
    // enabled.
    const std::vector<V> states = {V::Enabled,  V::Enabled,  V::Enabled, V::Exempt,
                                   V::Disabled, V::Disabled, V::Disabled};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(eight.taxes[k].letter, 'A' + k);
        EXPECT_EQ(eight.taxes[k].number, k + 1);
        EXPECT_EQ(eight.taxes[k].hundredths, expected[k]) << k;
        EXPECT_EQ(eight.taxes[k].state, states[k]) << k;
    }
    EXPECT_EQ(eight.taxes[0].text, "19.00");

    // Two plain numbers before the rates.
    const VatRatesRead lead = parseVatRatesAnswer("0\t2\t20.00\t8.00\t0.00\t100.00\t100.01\t100.01\t100.01");
    // The start is an index into the split fields: 0 and 2 are passed over and 20.00 stands at
    // index 2.
    EXPECT_EQ(findVatRatesStart(splitVatAnswerFields(lead.raw)), 2u);
    EXPECT_EQ(lead.taxes[0].hundredths, 2000);

    // Whole percents: the start is 0, so the error code becomes TaxA.
    const VatRatesRead whole = parseVatRatesAnswer("0\t20\t8\t0\t10000\t10001\t10001");
    EXPECT_EQ(whole.taxes[0].hundredths, 0);
    // With seven fields in all, seven rates fit only from index 0, which moves the 20 to TaxB.
    EXPECT_EQ(whole.taxes[1].hundredths, 2000);
    EXPECT_EQ(whole.taxes[0].state, V::Enabled);

    // A rate above 100.01 reads but is not a valid state.
    const VatRatesRead high = parseVatRatesAnswer("150.00\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01");
    EXPECT_EQ(high.taxes[0].state, V::Invalid);
    EXPECT_EQ(high.taxes[0].hundredths, 15000);
    // One invalid rate is enough to clear parsed, although the other six are valid.
    EXPECT_FALSE(high.parsed);
    EXPECT_EQ(high.message, "command 50 TaxA..TaxG parse incomplete");

    // Six fields are too few for seven rates, and empty ones at the end do not fill the gap. The
    // TaxG entry must exist even then, with its letter and an invalid state.
    for (const char* shortAnswer : {"0\t1\t2\t3\t4\t5", "0\t1\t2\t3\t4\t5\t\t\t", ""}) {
        const VatRatesRead r = parseVatRatesAnswer(shortAnswer);
        EXPECT_EQ(r.message, "command 50 answer needs TaxA..TaxG fields") << shortAnswer;
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.taxes[6].letter, 'G');
        EXPECT_EQ(r.taxes[6].state, V::Invalid);
    }
    // Line ends around a single field are trimmed too, not just those around the whole answer.
    const VatRatesRead crlf = parseVatRatesAnswer("\r\n19.00\r\n\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01\r\n");
    EXPECT_TRUE(crlf.parsed);
    EXPECT_EQ(crlf.taxes[0].text, "19.00");
    EXPECT_EQ(crlf.taxes[6].text, "100.01");
    // Inner empty fields stay, since dropping them would shift later positions; trailing ones go.
    EXPECT_EQ(splitVatAnswerFields("a\t\tb\t\t"), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
