// Sale arithmetic and the command 49 payload, the open step, and the small
// operations on plan records.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/planning/plan_records.h"
#include "core/planning/sale_lines.h"
#include "planning_test_support.h"

namespace {

using namespace zlv::core;

// Sale values arrive as decimal text, and these tests follow them from exact arithmetic to the
// finished command 49 payload. Sums are counted in hundredths and a result that cannot be exact or
// does not fit is refused, not approximated. After that come the payload's fields, the retry with
// another unit, and the step planner, which checks a whole item before it plans anything. The last
// test covers the plan records that carry steps and errors to the caller.
TEST(SaleLineTotal, RoundsHalvesAwayFromZeroAndRefusesWhatItCannotProve) {
    struct Case {
        const char* price;
        const char* quantity;
        // In hundredths, so 597 means 5.97. An empty value means the total was refused, which
        // differs from a total of 0.
        std::optional<std::int64_t> total;
    };
    // 0.10 x 0.333 is 3.33 hundredths and rounds to 3. Near the top of the 64-bit range 0.01 x
    // 9223372036854775807 just fits, while 0.02 or 1.00 times the same quantity would overflow and
    // gives no total.
    const std::vector<Case> cases = {
        {"1.99", "3", 597},
        {"0.10", "0.333", 3},
        {"1.25", "0.5", 63},    // 62.5 hundredths
        {"-1.25", "0.5", -63},  // halves away from zero on both sides
        {"1.25", "-0.5", -63},
        {"-1.25", "-0.5", 63},
        {"0.01", "0.499999", 0},
        {"0.01", "0.5", 1},
        {"10.00", "0.255", 255},
        {"1.00", "1.0000000", std::nullopt},  // seven fraction digits
        {"1.001", "1", std::nullopt},
        {"1.00", "1.", std::nullopt},
        {"1.00", "+1", std::nullopt},
        {"92233720368547758.07", "1", INT64_MAX},
        {"92233720368547758.07", "2", std::nullopt},  // would wrap
        {"-92233720368547758.07", "1", -INT64_MAX},
        {"1.00", "9223372036854775807", std::nullopt},
        {"0.01", "9223372036854775807", INT64_MAX},
        {"0.02", "9223372036854775807", std::nullopt},
        {"0.01", "922337203685477580", 922337203685477580},
        {"1.00", "9223372036854775808", std::nullopt},  // quantity digits do not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.quantity);
        EXPECT_EQ(saleLineTotal(c.price, c.quantity), c.total);
    }
}

TEST(SaleLineTotal, QuantityGrammar) {
    // Stricter than the total above, which takes a quantity of -0.5: here the sign is refused, and
    // so is zero however it is written.
    for (const char* bad : {"0", "0.000", "-1", "+1", ".5", "1.", "", " 1", "1 ", "1,5", "1.2.3", "1.0000001", "-"}) {
        EXPECT_FALSE(parseQuantity(bad)) << bad;
    }
    for (const char* good : {"0.000001", "1", "2.500", "10", "9223372036854775807"}) {
        EXPECT_TRUE(parseQuantity(good)) << good;
    }
}

TEST(SalePayload, TaxGroupsQuantitiesAndFields) {
    EXPECT_EQ(checkTaxGroup(" b "), "2");
    EXPECT_EQ(checkTaxGroup("A"), "1");
    EXPECT_EQ(checkTaxGroup("g"), "7");
    // A numeric code is one digit 1 to 8, the register's groups A to H.
    EXPECT_EQ(checkTaxGroup(" 8 "), "8");
    for (const char* code : {"07", "0", "9", "12"}) EXPECT_EQ(checkTaxGroup(code), std::nullopt) << code;
    // The eighth group is reached only by its digit; the letter H is refused.
    EXPECT_EQ(checkTaxGroup("H"), std::nullopt);
    EXPECT_EQ(checkTaxGroup("A1"), std::nullopt);
    EXPECT_EQ(checkTaxGroup("  "), std::nullopt);

    EXPECT_EQ(saleQuantityText("2.500"), "2.5");
    EXPECT_EQ(saleQuantityText("3.000"), "3");
    EXPECT_EQ(saleQuantityText("10"), "10");
    // A blank quantity means one piece. An explicit zero stays "0", so it does not turn into a
    // sale of one.
    EXPECT_EQ(saleQuantityText(" "), "1");
    EXPECT_EQ(saleQuantityText("0.000"), "0");
    // Nothing is left once the zero and the point are removed, so it counts as blank.
    EXPECT_EQ(saleQuantityText(".0"), "1");

    PrintPlanOptions options = zlv::test::defaultOptions();
    options.defaultDepartment = 3;
    SaleItemSpec spec{"Milk", "B", "1.20", "2.500", std::nullopt, "kg", "", ""};
    EXPECT_EQ(buildSalePayload(spec, options), "Milk\t2\t1.20\t2.5\t\t\t3\tkg\t");
    // A department on the item wins over the default 3 used in the payload above.
    spec.department = 7;
    spec.unit = " kg ";
    spec.discountType = "2";
    EXPECT_EQ(buildSalePayload(spec, options), "Milk\t2\t1.20\t2.5\t\t\t7\tkg\t")
        << "one discount field alone is not sent";
    spec.discountValue = "10";
    EXPECT_EQ(buildSalePayload(spec, options), "Milk\t2\t1.20\t2.5\t2\t10\t7\tkg\t");
    // The builder refuses nothing: an unknown tax group leaves its field empty and a missing price
    // becomes 0.00. Refusing such an item is left to the checks in planSaleItemStep.
    EXPECT_EQ(buildSalePayload(SaleItemSpec{"X", "Q", "", "", std::nullopt, "", "", ""}, options),
              "X\t\t0.00\t1\t\t\t3\t\t");
}

TEST(SalePayload, FieldOperationsAndUnitRetry) {
    EXPECT_EQ(splitPayloadFields(""), std::vector<std::string>{""});
    EXPECT_EQ(splitPayloadFields("a\tb\t"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(joinPayloadFields({}), "");
    // The unit is the eighth field, so a shorter payload is filled up with empty fields first.
    EXPECT_EQ(setSalePayloadUnit("a\tb\t", "kg"), "a\tb\t\t\t\t\t\tkg\t");
    // The unit field is empty here, which the retry below depends on: once the payload has a unit,
    // no candidate is offered.
    const std::string sale = "Milk\t2\t1.20\t2.5\t\t\t3\t\t";
    EXPECT_EQ(setSalePayloadUnit(sale, "kg"), "Milk\t2\t1.20\t2.5\t\t\t3\tkg\t\t");
    EXPECT_EQ(salePayloadField("Milk\t2\t1.20\t2.5\t\t\t3\t kg \t"), "kg");
    EXPECT_EQ(salePayloadField("a\tb\t"), "");

    // The candidates are trimmed before they are compared, so "kg " and "kg" count as one and the
    // same unit is not tried twice.
    EXPECT_EQ(saleUnitCandidates("kg ", "kg"), std::vector<std::string>{"kg"});
    EXPECT_EQ(saleUnitCandidates("", "pcs"), std::vector<std::string>{"pcs"});
    EXPECT_EQ(nextSaleUnitCandidate(sale, -112001, "kg ", "kg", 0), "kg");
    // The last argument is the position in the candidate list. With one candidate, position 1 is
    // past the end and the retries stop.
    EXPECT_EQ(nextSaleUnitCandidate(sale, -112001, "kg ", "kg", 1), std::nullopt);
    EXPECT_EQ(nextSaleUnitCandidate(sale, -112001, "kg", "pcs", 1), "pcs");
    EXPECT_EQ(nextSaleUnitCandidate(sale, -112001, "kg", "pcs", -1), std::nullopt);
    // Only some error codes lead to another unit: -112001 does, -111024 does not.
    EXPECT_EQ(nextSaleUnitCandidate(sale, -111024, "kg", "pcs", 0), std::nullopt);
    EXPECT_EQ(nextSaleUnitCandidate(setSalePayloadUnit(sale, "l"), -112001, "kg", "pcs", 0), std::nullopt);
}

TEST(SaleItemStep, ChecksEverythingBeforePlanning) {
    const auto options = zlv::test::defaultOptions();
    // Five faults in one item give five errors, so checking goes on after the first. Not even the
    // 48 is planned, although the open step was asked for.
    const auto bad = planSaleItemStep(SaleItemSpec{" ", "Z", "0", "1.", 100, "", "", ""}, true, options);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.steps.empty());
    EXPECT_EQ(
        zlv::test::errorTexts(bad.errors),
        (std::vector<std::string>{"-1|sale item requires a product name", "-1|sale item tax is missing or invalid",
                                  "-1|sale item price must be a non-zero decimal with at most two fraction digits",
                                  "-1|sale item quantity must be a positive decimal with at most six fraction digits",
                                  "-1|sale item department must be an integer 0..99"}));

    const auto good =
        planSaleItemStep(SaleItemSpec{"Tea", "a", "2.00", "1", std::nullopt, "pcs", "", ""}, true, options);
    ASSERT_TRUE(good.ok);
    // The 48 comes from no job line and has index -1, while the sale is marked as S at index 0.
    EXPECT_EQ(zlv::test::stepTexts(good),
              (std::vector<std::string>{"48|1~9517~1~||-1", "49|Tea~1~2.00~1~~~0~pcs~|S|0"}));
    EXPECT_EQ(good.steps[0].stepKind, DatecsPlanStepKind::OpenFiscalReceipt);
    EXPECT_EQ(good.steps[0].notes, "Open fiscal receipt");
    EXPECT_EQ(good.steps[1].notes, "Sale item: Tea, price=2.00");
    // With false the 48 is left out, as for a receipt that is already open.
    EXPECT_EQ(
        planSaleItemStep(SaleItemSpec{"Tea", "a", "2.00", "1", std::nullopt, "", "", ""}, false, options).steps.size(),
        1u);
}

TEST(PlanRecords, SmallOperations) {
    DatecsPlanBuild build;
    // A new build counts as not valid, so a plan is ok only after valid has been set.
    EXPECT_EQ(toDatecsPrintPlan(build).ok, false);
    EXPECT_EQ(toDatecsPrintPlan(build).jobMode, RealJobMode::Receipt);
    build.valid = true;
    build.steps.emplace_back(69, "X\t", "A", 0, DatecsPlanStepKind::XReport, "X report");
    addPlanError(build, "broken", 2);
    // Worked out after the last error is added, because valid was set to true earlier.
    build.valid = build.errors.empty();
    const DatecsPrintPlan plan = toDatecsPrintPlan(build);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.steps.size(), 1u) << "an invalid plan still lists its steps";
    EXPECT_EQ(plan.steps[0].secondarySourceLineIndex, -1);
    EXPECT_EQ(plan.steps[0].secondarySourceLegacyCommand, "");
    EXPECT_EQ(planErrorTexts(plan.errors), std::vector<std::string>{"broken"});

    EXPECT_FALSE(isDigitsOnly(""));
    EXPECT_TRUE(isDigitsOnly("007"));
    EXPECT_FALSE(isDigitsOnly(" 7"));
    EXPECT_FALSE(isDigitsOnly("-7"));
    for (int code : {33, 35, 47, 80, 106}) EXPECT_TRUE(isDrawerBeepOrDisplayCommand(code)) << code;
    // 34 lies between two codes of the group and is not in it, so the test is for single codes and
    // not a range.
    for (int code : {34, 48, 69, 0}) EXPECT_FALSE(isDrawerBeepOrDisplayCommand(code)) << code;
    EXPECT_EQ(realJobModeName(RealJobMode::Direct350), "Direct350");
    // A number outside the enumeration still gets a name, so it can be printed.
    EXPECT_EQ(realJobModeName(static_cast<RealJobMode>(9)), "Invalid");
}

}  // namespace
