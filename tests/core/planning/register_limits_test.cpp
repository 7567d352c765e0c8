// The register's own limits in the planner: a job that the register would
// refuse halfway (after its 48 had opened the receipt) is refused whole, with
// a message that names the line and the limit. One row per limit, just
// inside and just outside it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/planning/job_dispatch.h"
#include "planning_test_support.h"

namespace {

using zlv::core::PrintPlanOptions;
using zlv::test::errorTexts;
using zlv::test::jobLines;
using Texts = std::vector<std::string>;

// Each row pairs a small job with the exact errors its plan must give, and many rows come in twos,
// one at a limit and one just past it. The job text is built here, cut into lines by the job
// parser and planned with the default options, which a row may change first. Errors are compared
// as "index|text", where the index counts job lines from 0, the message counts them from 1, and -1
// stands for a fault of no single line. A second table covers free text, which is cut with a
// warning and does not fail the plan.
std::string sale(const std::string& name, const std::string& tax, const std::string& price,
                 const std::string& quantity) {
    return "S;" + name + "~unit~l;" + tax + ";" + price + ";" + quantity + "\n";
}

const std::string kSale = sale("Milk", "A", "1.00", "1");

// Repeats a whole string and not a char, because one Cyrillic letter takes two bytes. 72 of them
// are 144 bytes and still pass as a name of 72 characters.
std::string letters(std::size_t n, const std::string& letter = "n") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += letter;
    return out;
}

// The rows are built so that only the limit under test can fail. A price of 10000000.00 is sold
// with quantity 0.5, which keeps the line total at 5000000.00, inside its own limit. Some large
// sums end in X and not T, since the payment for the whole receipt would break the payment limit:
// 9999999.99 plus the first sale's 1.00 is 10000000.99.
TEST(RegisterLimits, EachLimitJustInsideAndJustOutside) {
    struct Case {
        const char* name;
        std::string job;
        // The full list in planning order, so a row with two faults names both.
        Texts errors;  // empty: the job plans
        // Runs on a fresh copy of the default options before planning. The default does nothing,
        // so a row that tests only job text can leave it out.
        std::function<void(PrintPlanOptions&)> options = [](PrintPlanOptions&) {};
    };
    const std::string ruble = "\xD1\x80";  // one letter, two bytes of UTF-8
    // A few rows need their numbers explained. 3333333.33 x 3 is exactly 9999999.99, while
    // 5000000.00 x 2 is one hundredth more. A refused payment is not counted as tendered, so after
    // T;1;0.50 the refused 10000000.00 leaves 0.50 against 1.00 due and brings a second error. The
    // unit rows raise maxLength to 10, so that the register's limit of 6 is the one that refuses.
    // A bad default unit or department is refused even though the first sale brings its own unit.
    // After T;7 a C line acts on the subtotal, which has a higher limit for sums than an item.
    const Case cases[] = {
        // 49: the item name, 1..72 characters of the register (a good sale
        // first, so that the refused line is the only fault).
        {"name of 72", kSale + sale(letters(72), "A", "1.00", "1") + "T\n", {}},
        {"name of 72 Cyrillic letters", kSale + sale(letters(72, ruble), "A", "1.00", "1") + "T\n", {}},
        {"name of 73",
         kSale + sale(letters(73), "A", "1.00", "1") + "T\n",
         {"1|sale item name must be at most 72 characters at line 2"}},
        {"name of 80",
         kSale + sale(letters(80), "A", "1.00", "1") + "T\n",
         {"1|sale item name must be at most 72 characters at line 2"}},
        // 49: the tax code, '1'..'8' (a numeric code comes in the sixth field).
        {"tax code 8", kSale + std::string("S;Milk~unit~l;1.00;1;;;8\n") + "T\n", {}},
        {"tax code 9",
         kSale + std::string("S;Milk~unit~l;1.00;1;;;9\n") + "T\n",
         {"1|sale item tax code must be 1 to 8 (groups A to H) at line 2: 9"}},
        {"tax code 12",
         kSale + std::string("S;Milk~unit~l;1.00;1;;;12\n") + "T\n",
         {"1|sale item tax code must be 1 to 8 (groups A to H) at line 2: 12"}},
        {"tax code 07",
         kSale + std::string("S;Milk~unit~l;1.00;1;;;07\n") + "T\n",
         {"1|sale item tax code must be 1 to 8 (groups A to H) at line 2: 07"}},
        {"tax code 0",
         kSale + std::string("S;Milk~unit~l;1.00;1;;;0\n") + "T\n",
         {"1|sale item tax code must be 1 to 8 (groups A to H) at line 2: 0"}},
        // 49: the price, up to 9999999.99.
        {"price 9999999.99", kSale + sale("Milk", "A", "9999999.99", "1") + "X\n", {}},
        {"price 10000000.00",
         kSale + sale("Milk", "A", "10000000.00", "0.5") + "T\n",
         {"1|sale item price must be at most 9999999.99 at line 2"}},
        {"price 12345678.90",
         kSale + sale("Milk", "A", "12345678.90", "0.1") + "T\n",
         {"1|sale item price must be at most 9999999.99 at line 2"}},
        // 49: the quantity, 3 decimals, up to 999999.999.
        {"quantity 1.234", kSale + sale("Milk", "A", "1.00", "1.234") + "T\n", {}},
        {"quantity 1.234000 (the zeros are not sent)", kSale + sale("Milk", "A", "1.00", "1.234000") + "T\n", {}},
        {"quantity 1.2345",
         kSale + sale("Milk", "A", "1.00", "1.2345") + "T\n",
         {"1|sale item quantity must have at most 3 decimals at line 2"}},
        {"quantity 999999.999", kSale + sale("Milk", "A", "0.01", "999999.999") + "T\n", {}},
        {"quantity 1000000",
         kSale + sale("Milk", "A", "0.01", "1000000") + "T\n",
         {"1|sale item quantity must be at most 999999.999 at line 2"}},
        // 49: price x quantity, up to 9999999.99 (cancelled, so that no
        // payment of the whole is planned).
        {"line total 9999999.99", kSale + sale("Milk", "A", "3333333.33", "3") + "X\n", {}},
        {"line total 10000000.00",
         kSale + sale("Milk", "A", "5000000.00", "2") + "X\n",
         {"1|sale item price x quantity must be at most 9999999.99 at line 2"}},
        // 49: the department, 0..99: on the line, and from the settings.
        {"department 99 on the line", kSale + std::string("S;Milk~unit~l;1.00;1;99;;A\nT\n"), {}},
        {"department 100 on the line",
         kSale + std::string("S;Milk~unit~l;1.00;1;100;;A\nT\n"),
         {"1|Line 2: Sale item department must be an integer 0..99: 100"}},
        {"default department 99", kSale + "T\n", {}, [](PrintPlanOptions& o) { o.defaultDepartment = 99; }},
        {"default department 150",
         kSale + "T\n",
         {"-1|settings: datecsDefaultDepartment must be between 0 and 99, the register's departments"},
         [](PrintPlanOptions& o) { o.defaultDepartment = 150; }},
        // 49: the unit, at most 6 characters (the unit settings may allow more).
        {"unit of 6",
         kSale + std::string("S;Milk~unit~abcdef;A;1.00;1\nT\n"),
         {},
         [](PrintPlanOptions& o) { o.unitSettings.maxLength = 10; }},
        {"unit of 7",
         kSale + std::string("S;Milk~unit~abcdefg;A;1.00;1\nT\n"),
         {"1|sale item unit must be at most 6 characters at line 2"},
         [](PrintPlanOptions& o) { o.unitSettings.maxLength = 10; }},
        {"default unit of 6",
         kSale + std::string("S;Milk;A;1.00;1\nT\n"),
         {},
         [](PrintPlanOptions& o) { o.defaultUnit = "abcdef"; }},
        {"default unit of 7",
         kSale + "T\n",
         {"-1|settings: datecsDefaultUnit must be at most 6 characters, the longest unit the register takes"},
         [](PrintPlanOptions& o) { o.defaultUnit = "abcdefg"; }},
        // 49 (item) and 51 (subtotal): percent 0.01..99.99; sums 9999999.99 and 21474836.47.
        {"item percent 99.99", kSale + "C;0;99.99\nT\n", {}},
        {"item percent 100.00",
         kSale + "C;0;100.00\nT\n",
         {"1|percentage discount must be from 0.01 through 99.99 at line 2"}},
        {"item surcharge 9999999.99", kSale + "C;2;9999999.99\nX\n", {}},
        {"item surcharge 10000000.00",
         kSale + "C;2;10000000.00\nX\n",
         {"1|discount amount must be at most 9999999.99 at line 2"}},
        {"subtotal percent 99.99", kSale + "T;7\nC;0;99.99\nT\n", {}},
        {"subtotal percent 100.00",
         kSale + "T;7\nC;0;100.00\nT\n",
         {"2|percentage discount must be from 0.01 through 99.99 at line 3"}},
        {"subtotal surcharge 21474836.47", kSale + "T;7\nC;2;21474836.47\nX\n", {}},
        {"subtotal surcharge 21474836.48",
         kSale + "T;7\nC;2;21474836.48\nX\n",
         {"2|discount amount must be at most 21474836.47 at line 3"}},
        // 53: the mode 0..5 and the amount up to 9999999.99.
        {"payment mode 5", kSale + "T;5;1.00\n", {}},
        {"payment mode 6", kSale + "T;6;1.00\n", {"1|payment code must be 0 to 5 at line 2: 6"}},
        {"payment mode 9", kSale + "T;9;1.00\n", {"1|payment code must be 0 to 5 at line 2: 9"}},
        {"payment mode 12", kSale + "T;12;1.00\n", {"1|payment code must be 0 to 5 at line 2: 12"}},
        {"payment 9999999.99", sale("Milk", "A", "9999999.99", "1") + "T;0;9999999.99\n", {}},
        {"payment 10000000.00",
         kSale + "T;1;0.50\nT;0;10000000.00\n",
         {"2|payment amount must be at most 9999999.99 at line 3",
          "-1|payment total is below receipt total: due=1.00, tendered=0.50"}},
        {"payment 99999999999990.00",
         kSale + "T;0;99999999999990.00\n",
         {"1|payment amount must be at most 9999999.99 at line 2",
          "-1|payment total is below receipt total: due=1.00, tendered=0.00"}},
        // 51 after 53: the register takes no subtotal once a payment is recorded.
        {"subtotal before the payment", kSale + "T;7\nT;0;1.00\n", {}},
        {"subtotal after a payment",
         kSale + "T;1;0.50\nT;7\nT;0;0.50\n",
         {"2|subtotal cannot appear after payment started at line 3"}},
        // 70: cash in and out, the payment's amount field.
        {"cash in 9999999.99", "I;0;9999999.99\n", {}},
        {"cash in 12345678901.00",
         "I;0;12345678901.00\n",
         {"0|cash operation amount must be at most 9999999.99 at line 1"}},
        // 48: operator 1..30, password 1..8 digits, till 1..99999.
        {"operator 30", kSale + "T\n", {}, [](PrintPlanOptions& o) { o.operatorNumber = 30; }},
        {"operator 31",
         kSale + "T\n",
         {"-1|settings: datecsOperatorNo must be between 1 and 30, the register's operator numbers"},
         [](PrintPlanOptions& o) { o.operatorNumber = 31; }},
        {"password of 8 digits", kSale + "T\n", {}, [](PrintPlanOptions& o) { o.operatorPassword = "12345678"; }},
        {"password of 9 digits",
         kSale + "T\n",
         {"-1|settings: datecsOperatorPassword must be 1 to 8 digits, as the register takes it"},
         [](PrintPlanOptions& o) { o.operatorPassword = "123456789"; }},
        {"till 99999", kSale + "T\n", {}, [](PrintPlanOptions& o) { o.tillNumber = 99999; }},
        {"till 100000",
         kSale + "T\n",
         {"-1|settings: datecsTillNumber must be between 1 and 99999, the register's till numbers"},
         [](PrintPlanOptions& o) { o.tillNumber = 100000; }},
        // A cancel alone opens nothing, so the settings of the 48 play no part.
        {"cancel alone with a bad operator", "X\n", {}, [](PrintPlanOptions& o) { o.operatorNumber = 31; }},
    };
    for (const Case& c : cases) {
        // All rows share the same checks below, so a failure needs the row's name to be traceable.
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that a changed operator or unit does not carry over to the
        // next one.
        PrintPlanOptions options = zlv::test::defaultOptions();
        c.options(options);
        const auto plan = zlv::core::planRealJob(jobLines(c.job), options);
        // The whole list is compared, so an extra error fails the row just as a missing one does.
        EXPECT_EQ(errorTexts(plan.errors), c.errors);
        // The plan may be ok only when no error is expected, which ties the flag to the list.
        EXPECT_EQ(plan.ok, c.errors.empty());
    }
}

// Free text past print columns - 2 is cut (it is not fiscal data, and a cut
// line is better than a receipt left open), and the plan says so.
TEST(RegisterLimits, FreeTextIsCutToTheColumnsLessTwoWithAWarning) {
    // One row gives a job, the print width, and the payload and warnings expected for its text
    // line. Every job here has to plan successfully, cut or not.
    struct Case {
        const char* name;
        std::string job;
        // The configured print columns, not the length of the text: 42 columns leave room for 40
        // characters and 32 for 30.
        std::int32_t columns;
        std::size_t step;  // the text's step
        std::string payload;
        // Only the warnings about cutting. An empty list means the text fitted as it was.
        Texts warnings;
    };
    // Exactly the most that 42 columns take, so one letter more is the smallest text that gets
    // cut.
    const std::string forty(40, 'x');
    // In a fiscal receipt the 48 and the sale come first, so the text is step 2; in the Y job only
    // the opening step precedes it, so it is step 1. The last row counts letters and not bytes: 41
    // Cyrillic letters are 82 bytes, and 40 letters, 80 bytes, remain. A text given as a single
    // field has no format fields in its payload but is cut to the same width.
    const Case cases[] = {
        {"54 of 40 on 42 columns", kSale + "P;" + forty + ";1\nT\n", 42, 2, forty + "\t1\t\t\t\t1\t", {}},
        {"54 of 41 on 42 columns",
         kSale + "P;" + forty + "y;1\nT\n",
         42,
         2,
         forty + "\t1\t\t\t\t1\t",
         {"Line 2: fiscal text cut to 40 characters, the most the register prints on the line"}},
        {"54 of one field, 60 long",
         kSale + "P;" + forty + std::string(20, 'z') + "\nT\n",
         42,
         2,
         forty + "\t",
         {"Line 2: fiscal text cut to 40 characters, the most the register prints on the line"}},
        {"54 on 32 columns",
         kSale + "P;" + forty + ";1\nT\n",
         32,
         2,
         std::string(30, 'x') + "\t1\t\t\t\t1\t",
         {"Line 2: fiscal text cut to 30 characters, the most the register prints on the line"}},
        {"42 of 40", "Y\nN;" + forty + "\nT\n", 42, 1, forty + "\t\t\t\t\t\t0\t", {}},
        {"42 of 41 Cyrillic letters",
         "Y\nN;" + letters(41, "\xD0\x96") + "\nT\n",
         42,
         1,
         letters(40, "\xD0\x96") + "\t\t\t\t\t\t0\t",
         {"Line 2: non-fiscal text cut to 40 characters, the most the register prints on the line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintPlanOptions options = zlv::test::defaultOptions();
        // Has to be set before planning, because the text is cut while the steps are built.
        options.printColumns = c.columns;
        const auto plan = zlv::core::planRealJob(jobLines(c.job), options);
        // The message is built only when the check fails. That matters because a good plan has an
        // empty error list, and front() needs an element.
        ASSERT_TRUE(plan.ok) << errorTexts(plan.errors).front();
        // Stops the row here if the step is missing, since the next line indexes the list.
        ASSERT_GT(plan.steps.size(), c.step);
        EXPECT_EQ(plan.steps[c.step].payloadText, c.payload);
        // The plan may warn about other things too, so only messages with " cut to " are kept and
        // a row does not depend on the rest.
        Texts cutWarnings;
        for (const std::string& w : plan.warnings) {
            if (w.find(" cut to ") != std::string::npos) cutWarnings.push_back(w);
        }
        EXPECT_EQ(cutWarnings, c.warnings);
    }
}

}  // namespace
