// Discount types, value rules, the correction arithmetic and the folding of
// an item correction into its sale's payload.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/planning/discounts.h"
#include "core/planning/sale_lines.h"

namespace {

using namespace zlv::core;

// Turns legacy discount codes into register types, applies them to amounts, checks their values
// and writes them into payloads. A code first becomes a DatecsDiscountType, which then drives the
// arithmetic, the value check and the fold, so a wrong flag there would spread to the other steps.
// The fold is also compared with a plain split, replace and join over generated payloads.
TEST(Discounts, TypesFromLegacyCodes) {
    // The first flag means surcharge and the second percentage; the text is the legacy code plus
    // one. Code 1 is thus a percentage discount sent as "2".
    EXPECT_EQ(discountTypeFromCode("0"), (DatecsDiscountType{"1", true, true}));
    EXPECT_EQ(discountTypeFromCode("1"), (DatecsDiscountType{"2", false, true}));
    EXPECT_EQ(discountTypeFromCode("2"), (DatecsDiscountType{"3", true, false}));
    EXPECT_EQ(discountTypeFromCode("3"), (DatecsDiscountType{"4", false, false}));
    EXPECT_EQ(discountTypeFromCode("00"), discountTypeFromCode("0"));
    // 4 is the first code past the range. Signs, spaces and empty text are refused, and the long
    // number must fail instead of wrapping into a valid code.
    for (const char* bad : {"4", "007", " 1", "-1", "", "99999999999"}) {
        EXPECT_EQ(discountTypeFromCode(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(makeDatecsDiscountType(false, false).text, "4");
    EXPECT_EQ(makeDatecsDiscountType(true, true).text, "1");
}

TEST(Discounts, ArithmeticAndValueRules) {
    struct Case {
        const char* code;
        const char* value;
        std::int64_t amount;
        // Empty means refused or not representable. A negative amount is still a result, left for
        // the caller to judge.
        std::optional<std::int64_t> result;
    };
    // Amounts are in hundredths and percentages round half up: 12.5 % of 100 is
    // (100*1250+5000)/10000 = 13, giving 113. Fixed amounts are simply added or taken off, as in
    // 255 + 50 = 305.
    const std::vector<Case> cases = {
        {"1", "10", 245, 220},     // change (245*1000+5000)/10000 = 25
        {"0", "12.5", 100, 113},   // change 13
        {"3", "5.00", 400, -100},  // the planner refuses the result
        {"2", "0.50", 255, 305},
        {"1", "99.99", 10000, 1},
        {"1", "100", 999, std::nullopt},  // past the register's 99.99 %
        {"1", "100.01", 100, std::nullopt},
        {"2", "0", 100, std::nullopt},
        {"0", "1", INT64_MAX, std::nullopt},  // the product would wrap
        {"2", "0.01", INT64_MAX, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.value);
        EXPECT_EQ(applyDiscountToAmount(c.amount, *discountTypeFromCode(c.code), c.value), c.result);
    }

    // The calls share one list, and only the failing ones append to it. The last two numbers are
    // the line shown in the text and the job line index stored beside it.
    std::vector<PlanMessage> errors;
    EXPECT_TRUE(validateDiscountValue(*discountTypeFromCode("1"), "99.99", 4, 3, errors));
    EXPECT_FALSE(validateDiscountValue(*discountTypeFromCode("1"), "100.00", 4, 3, errors));
    // The 99.99 ceiling belongs to percentages; a fixed amount may exceed it.
    EXPECT_TRUE(validateDiscountValue(*discountTypeFromCode("3"), "100.01", 4, 3, errors));
    EXPECT_FALSE(validateDiscountValue(*discountTypeFromCode("2"), "0", 5, 4, errors));
    EXPECT_FALSE(validateDiscountValue(*discountTypeFromCode("2"), "-1", 6, 5, errors));
    EXPECT_FALSE(validateDiscountValue(*discountTypeFromCode("2"), "1.001", 7, 6, errors));
    EXPECT_EQ(errors, (std::vector<PlanMessage>{
                          {"percentage discount must be from 0.01 through 99.99 at line 4", 3},
                          {"discount value must be positive at line 5", 4},
                          {"discount value must be positive at line 6", 5},
                          {"discount value must be positive at line 7", 6},
                      }));

    const DatecsDiscountType percent = makeDatecsDiscountType(false, true);
    EXPECT_TRUE(percent.acceptsValue("99.99"));
    EXPECT_FALSE(percent.acceptsValue("100.00"));
    EXPECT_TRUE(makeDatecsDiscountType(false, false).acceptsValue("250.00"));
    for (bool s : {false, true}) {
        for (bool p : {false, true}) EXPECT_FALSE(makeDatecsDiscountType(s, p).acceptsValue("0.001"));
    }
}

TEST(Discounts, PayloadsAndFolding) {
    EXPECT_EQ(subtotalPayload("", ""), "0\t0\t\t\t");
    EXPECT_EQ(subtotalPayload("4", "0.18"), "0\t0\t4\t0.18\t");
    // The closing TAB splits off an empty ninth field, and the join ends every field with a TAB.
    // That is why the folded payload ends in two TABs where the input had one.
    std::string sale = "Milk\t2\t1.20\t2.5\t\t\t3\tkg\t";
    ASSERT_TRUE(foldItemDiscountIntoSalePayload(sale, *discountTypeFromCode("1"), "10"));
    EXPECT_EQ(sale, "Milk\t2\t1.20\t2.5\t2\t10\t3\tkg\t\t");
    std::string shortPayload = "a\tb\t";
    EXPECT_FALSE(foldItemDiscountIntoSalePayload(shortPayload, *discountTypeFromCode("1"), "10"));
    EXPECT_EQ(shortPayload, "a\tb\t");

    // The fold is the field split, fields 5 and 6 replaced and the join, for
    // payloads of any number of fields, with or without a closing TAB.
    for (std::size_t n = 1; n <= 10; ++n) {
        for (const bool closingTab : {false, true}) {
            std::string payload;
            // Field lengths cycle through 0, 1 and 2 characters, so empty fields occur at the
            // start, inside and at the end of payloads.
            for (std::size_t f = 0; f < n; ++f) payload += (f ? "\t" : "") + std::string(f % 3, 'a' + f);
            if (closingTab) payload += '\t';
            std::vector<std::string> fields = splitPayloadFields(payload);
            std::string folded = payload;
            const bool done = foldItemDiscountIntoSalePayload(folded, *discountTypeFromCode("3"), "0.50");
            SCOPED_TRACE(payload);
            // The empty field after a closing TAB counts: five fields with a closing TAB can be
            // folded, five without one cannot.
            ASSERT_EQ(done, fields.size() >= 6);
            if (done) {
                fields[4] = "4";
                fields[5] = "0.50";
                EXPECT_EQ(folded, joinPayloadFields(fields));
            } else {
                EXPECT_EQ(folded, payload);
            }
        }
    }
}

}  // namespace
