// Whole jobs through the plan dispatch: every kind of job, and the mixtures
// and rule violations the planners refuse, with their exact messages and
// job line indexes. Steps are "code|payload|source|index" with TABs as "~".

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/planning/job_dispatch.h"
#include "planning_test_support.h"

namespace {

using zlv::core::RealJobMode;
using zlv::test::errorTexts;
using zlv::test::jobLines;
using zlv::test::stepTexts;

// Feeds job texts to planRealJob and compares the resulting plan as text: steps, errors, warnings,
// mode and verdict. jobLines turns the text into the planner's input, and stepTexts and errorTexts
// flatten its output so that a row can state it literally. The first table is matched in full,
// while the later rule tables look for one particular error among those reported. The remaining
// tests check what the flattened steps leave out, such as notes and folded source lines, and what
// happens to control characters in job text. The tables are constant, and each job is planned on
// its own.
struct Golden {
    const char* name;
    std::string job;
    // False does not mean an empty plan: a refused job may still carry the steps built around the
    // faulty line, and those are compared too.
    bool ok;
    // Invalid is for jobs whose kind cannot be settled, such as mixtures or files with no
    // supported command. A job that breaks a rule within its kind keeps that kind's mode.
    RealJobMode mode;
    std::vector<std::string> steps;
    // Index -1 marks an error of the job as a whole, such as a wrong payment total, which no
    // single line can be blamed for.
    std::vector<std::string> errors;  // "index|text"
    std::vector<std::string> warnings;
};

// The opening step has no source command and index -1 because no single job line asks for it. It
// is defined before kGolden, whose initialiser copies it; the order matters because both are built
// at run time, in order of definition.
const std::string kOpen = "48|1~9517~1~||-1";

// The first job shows the arithmetic. Milk is 2.40 less 10 %, so 2.16; cheese is 2.55 plus 0.50,
// so 3.05; bread is 2.97. The sum 8.18 less 0.18 leaves 8.00 due. The card pays 5.00, and 5.00 in
// cash against the remaining 3.00 is allowed because change comes from a last cash payment. The
// payment step keeps the 5.00 tendered, not the 3.00 due. The item C lines produce no step of
// their own but fill two fields of their sale, while the C after T;7 becomes a subtotal step.
const std::vector<Golden> kGolden = {
    {"fiscal receipt with units, VAT groups, item discount and surcharge, subtotal discount, card then cash change",
     "S;Milk~unit~l;A;1.20;2\n"
     "C;1;10\n"
     "S;Cheese~unit~kg;B;10.00;0.255\n"
     "C;2;0.50\n"
     "S;Bread;C;0.99;3\n"
     "T;7\n"
     "C;3;0.18\n"
     "T;1;5.00\n"
     "T;0;5.00\n",
     true,
     RealJobMode::Receipt,
     {kOpen, "49|Milk~1~1.20~2~2~10~0~l~~|S|0", "49|Cheese~2~10.00~0.255~3~0.50~0~kg~~|S|2",
      "49|Bread~3~0.99~3~~~0~_~|S|4", "51|0~0~~~|T|5", "51|0~0~4~0.18~|C|6", "53|1~5.00~|T|7", "53|0~5.00~|T|8",
      "56||T|8"},
     {},
     {"Line 5: unit marker missing; using legacy placeholder _"}},
    {"bare T pays the total and closes",
     "S;Water~unit~l;A;1.20;2\nT\n",
     true,
     RealJobMode::Receipt,
     {kOpen, "49|Water~1~1.20~2~~~0~l~|S|0", "53|0~2.40~|T|1", "56||T|1"},
     {},
     {}},
    {"cancelled receipt",
     "S;Tea~unit~pcs;A;2.00;1\nX\n",
     true,
     RealJobMode::Receipt,
     {kOpen, "49|Tea~1~2.00~1~~~0~pcs~|S|0", "60||X|1"},
     {},
     {}},
    {"cancel only opens nothing", "X\n", true, RealJobMode::Receipt, {"60||X|0"}, {}, {}},
    {"drawer between sales stays in place",
     "S;Tea~unit~pcs;A;2.00;1\nO\nT\n",
     true,
     RealJobMode::Receipt,
     {kOpen, "49|Tea~1~2.00~1~~~0~pcs~|S|0", "106|150~|O|1", "53|0~2.00~|T|2", "56||T|2"},
     {},
     {}},
    {"service commands after the close",
     "S;Tea~unit~pcs;A;2.00;1\nT;0;2.00\nZ\nD\nB;440;200\nW;Hello;World\n",
     true,
     RealJobMode::Receipt,
     {kOpen, "49|Tea~1~2.00~1~~~0~pcs~|S|0", "53|0~2.00~|T|1", "56||T|1", "69|Z~|Z|2", "125||D|3", "80|440~200~|B|4",
      "47|Hello~|W|5", "35|World~|W|5"},
     {},
     {}},
    {"non-fiscal receipt",
     "Y;Header\nN;Hello;World\nT\n",
     true,
     RealJobMode::Receipt,
     {"38||Y|0", "42|Header~~~~~~0~|Y|0", "42|Hello~~~~~~0~|N|1", "42|World~~~~~~0~|N|1", "39||T|2"},
     {},
     {}},
    {"last-receipt query has no DATECS command",
     "N\n",
     false,
     RealJobMode::Receipt,
     {},
     {"0|Empty N is a last-receipt query; DATECS command is not assigned (Protocol Findings section 24)"},
     {}},
    {"last-receipt duplicate reads the numbers first",
     "D\n",
     true,
     RealJobMode::Receipt,
     {"76||D|0", "125||D|0"},
     {},
     {}},
    {"X and Z reports keep their own token",
     "A\nZ\nZ;1\n",
     true,
     RealJobMode::Receipt,
     {"69|X~|A|0", "69|Z~|Z|1", "69|X~|Z|2"},
     {},
     {}},
    {"drawer alone", "O\n", true, RealJobMode::Receipt, {"106|150~|O|0"}, {}, {}},
    {"cash in and out with the closing bare T",
     "I;0;5\nI;1;12.50\nT\n",
     true,
     RealJobMode::CashOperation,
     {"70|0~5~|I|0", "70|1~12.50~|I|1"},
     {},
     {}},
    {"pass-through lines",
     "350;70;1[TAB]5.00[TAB]\n350;106;\n350 69\n350;54;a;b\n",
     true,
     RealJobMode::Direct350,
     {"70|1~5.00~|350|0", "106|150~|350|1", "69||350|2", "54|a;b|350|3"},
     {},
     {}},

    // Refused jobs.
    {"receipt and cash lines",
     "S;Tea~unit~pcs;A;2.00;1\nI;0;5\n",
     false,
     RealJobMode::Invalid,
     {},
     {"-1|Incompatible command mixture in one job file: S and I"},
     {}},
    {"receipt, cash and pass-through lines name receipt and cash",
     "S;Tea~unit~pcs;A;2.00;1\nI;0;5\n350;69\n",
     false,
     RealJobMode::Invalid,
     {},
     {"-1|Incompatible command mixture in one job file: S and I"},
     {}},
    {"pass-through and cash lines",
     "350;69\nI;0;5\n",
     false,
     RealJobMode::Invalid,
     {},
     {"-1|Incompatible command mixture in one job file: I and 350"},
     {}},
    {"fiscal and non-fiscal lines",
     "Y\nS;Tea~unit~pcs;A;2.00;1\nT\n",
     false,
     RealJobMode::Receipt,
     {},
     {"-1|Cannot mix fiscal and non-fiscal commands in one job"},
     {}},
    {"last-receipt query with a report",
     "N\nA\n",
     false,
     RealJobMode::Receipt,
     {},
     {"-1|Empty N is a last-receipt query and cannot mix with other job commands"},
     {}},
    {"placeholder line in a receipt",
     "S;Tea~unit~pcs;A;2.00;1\nH;x\nT\n",
     false,
     RealJobMode::Receipt,
     {},
     {"1|Unsupported Olvetra command: H"},
     {}},
    // A price or quantity the register cannot take is refused for what is
    // wrong with it, never as a zero.
    {"price with three decimals",
     "S;Tea~unit~pcs;A;0.855;1\nT\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "56||T|1"},
     {"0|Line 1: Sale item price has more than 2 decimals: 0.855", "-1|final receipt total must remain positive"},
     {}},
    {"price in exponent form",
     "S;Tea~unit~pcs;A;1e2;1\nT\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "56||T|1"},
     {"0|Line 1: Sale item price is not a number: 1e2", "-1|final receipt total must remain positive"},
     {}},
    {"quantity with seven decimals",
     "S;Tea~unit~pcs;A;1.00;0.0000001\nT\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "56||T|1"},
     {"0|Line 1: Sale item quantity has more than 6 decimals: 0.0000001",
      "-1|final receipt total must remain positive"},
     {}},
    {"a line without a command",
     "S;Tea~unit~pcs;A;2.00;1\n;x\nT\n",
     false,
     RealJobMode::Receipt,
     {},
     {"1|Unsupported Olvetra command: (empty)"},
     {}},
    {"placeholders only",
     "H\nH\n",
     false,
     RealJobMode::Invalid,
     {},
     {"0|Unsupported Olvetra command: H", "1|Unsupported Olvetra command: H",
      "-1|Job file contains no supported commands"},
     {}},
    {"payments only",
     "T;0;1.00\n",
     false,
     RealJobMode::Invalid,
     {},
     {"-1|Job file contains no supported commands"},
     {}},
    {"empty job", "", false, RealJobMode::Invalid, {}, {"-1|Job file contains no supported commands"}, {}},
    {"lines after X",
     "X\nS;Tea~unit~pcs;A;2.00;1\nT\n",
     false,
     RealJobMode::Receipt,
     {},
     {"1|No commands may follow X at line 2", "2|No commands may follow X at line 3"},
     {}},
    {"report before the close",
     "S;Tea~unit~pcs;A;2.00;1\nZ\nT\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Tea~1~2.00~1~~~0~pcs~|S|0", "53|0~2.00~|T|2", "56||T|2"},
     {"1|Command not allowed before receipt close at line 2: Z"},
     {}},
    {"excess paid before the last payment",
     "S;Water~unit~l;A;1.20;2\nT;0;5.00\nT;1;1.00\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Water~1~1.20~2~~~0~l~|S|0", "53|0~5.00~|T|1", "53|1~1.00~|T|2", "56||T|2"},
     {"-1|payment overpayment requires the final excess payment to be cash code 0 while a remaining amount was "
      "still due: due=2.40, tendered=6.00"},
     {}},
    {"exact payment followed by more cash",
     "S;Water~unit~l;A;1.20;2\nT;1;2.40\nT;0;1.00\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Water~1~1.20~2~~~0~l~|S|0", "53|1~2.40~|T|1", "53|0~1.00~|T|2", "56||T|2"},
     {"-1|payment overpayment requires the final excess payment to be cash code 0 while a remaining amount was "
      "still due: due=2.40, tendered=3.40"},
     {}},
    {"sale after a payment has started",
     "S;Milk~unit~l;A;1.00;1\nT;0;1.00\nS;Bread~unit~pcs;A;1.00;1\nT;0;1.00\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Milk~1~1.00~1~~~0~l~|S|0", "53|0~1.00~|T|1", "53|0~1.00~|T|3", "56||T|3"},
     {"2|sale item cannot appear after payment started at line 3",
      "-1|payment overpayment requires the final excess payment to be cash code 0 while a remaining amount was "
      "still due: due=1.00, tendered=2.00"},
     {}},
    {"payments below the total",
     "S;Water~unit~l;A;1.20;2\nT;0;1.00\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Water~1~1.20~2~~~0~l~|S|0", "53|0~1.00~|T|1", "56||T|1"},
     {"-1|payment total is below receipt total: due=2.40, tendered=1.00"},
     {}},
    {"receipt without close",
     "S;Water~unit~l;A;1.20;2\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Water~1~1.20~2~~~0~l~|S|0"},
     {"-1|Receipt must end with payment close (T) or explicit cancel (X)"},
     {}},
    {"fiscal line after the close",
     "S;Water~unit~l;A;1.20;2\nT\nP;late\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "49|Water~1~1.20~2~~~0~l~|S|0", "53|0~2.40~|T|1", "56||T|1"},
     {"2|No fiscal commands allowed after receipt is closed/cancelled at line 3"},
     {}},
    {"sale line with a parameter error opens nothing",
     "S;Bad~unit~kg;Q;1.00;1\nT\n",
     false,
     RealJobMode::Receipt,
     {kOpen, "56||T|1"},
     {"0|Line 1: Sale item field 2 is neither a tax group letter A-G nor a price: Q",
      "-1|final receipt total must remain positive"},
     {}},
    {"pass-through of the clock command",
     "350;61;01-01-26 00:00:00\n350;69\n",
     false,
     RealJobMode::Direct350,
     {"69||350|1"},
     {"0|350 target DATECS command code 61 is not allowed"},
     {}},
    {"pass-through job with a payment line",
     "350;69\nT\n",
     false,
     RealJobMode::Direct350,
     {"69||350|0"},
     {"1|Direct350 job contains non-350 command: T"},
     {}},
    {"service job with a cash line is a mixture",
     "A\nI;0;5\n",
     false,
     RealJobMode::Invalid,
     {},
     {"-1|Incompatible command mixture in one job file: A and I"},
     {}},
};

TEST(GoldenPlans, EveryJobKindAndRefusal) {
    const auto options = zlv::test::defaultOptions();
    for (const Golden& g : kGolden) {
        // Adds the row's name to a failure; without it a mismatch in this loop would not show
        // which job caused it.
        SCOPED_TRACE(g.name);
        const auto plan = zlv::core::planRealJob(jobLines(g.job), options);
        EXPECT_EQ(plan.ok, g.ok);
        EXPECT_EQ(plan.jobMode, g.mode);
        // The whole list is compared in order, so a refused job also fixes what is left out. With
        // the price 0.855 the open and close steps remain, but there is no sale, and no payment
        // because the total is zero. A sale after a payment gets no step either, and its amount
        // stays out of the total due: 1.00 due against 2.00 tendered.
        EXPECT_EQ(stepTexts(plan), g.steps);
        // Order counts here as well: in these rows line errors come before the job-wide errors
        // with index -1, which are found once the lines have been read.
        EXPECT_EQ(errorTexts(plan.errors), g.errors);
        EXPECT_EQ(plan.warnings, g.warnings);
    }
}

TEST(GoldenPlans, FullReceiptCarriesPaymentsFoldsAndNotes) {
    // Uses the first table row by position, and the second one further down. A new row placed
    // ahead of them would shift both and break the step indexes used below.
    const auto plan = zlv::core::planRealJob(jobLines(kGolden[0].job), zlv::test::defaultOptions());
    // Stops the test on a refused plan, since the checks below index into the steps and would read
    // past the end of a shorter list.
    ASSERT_TRUE(plan.ok);
    EXPECT_TRUE(plan.multiplePayments);
    EXPECT_EQ(plan.firstPaymentCode, "1");
    // Step 0 opens the receipt, so the first sale is step 1.
    const auto& milk = plan.steps[1];
    // A folded step remembers both job lines: the sale at index 0 as its source and the C at index
    // 1 here. A failure of the single register command can then be traced to either line.
    EXPECT_EQ(milk.secondarySourceLineIndex, 1);
    EXPECT_EQ(milk.secondarySourceLegacyCommand, "C");
    // The note keeps the legacy code and the price before the discount, while the payload carries
    // the register's type, 2 for legacy code 1.
    EXPECT_EQ(milk.notes, "Sale item: Milk, price=1.20 (C folded: code=1, value=10)");
    // Bread has no C line after it, and -1 says that nothing was folded in.
    EXPECT_EQ(plan.steps[3].secondarySourceLineIndex, -1);
    // Again the legacy code: 3 in the note, 4 in the payload of the same step.
    EXPECT_EQ(plan.steps[5].notes, "Subtotal discount code=3, value=0.18");
    EXPECT_EQ(plan.steps[6].notes, "Payment code=1, amount=5.00");

    const auto bare = zlv::core::planRealJob(jobLines(kGolden[1].job), zlv::test::defaultOptions());
    // The bare T names neither code nor amount; the planner fills in cash code 0 and the whole
    // total, 1.20 * 2 = 2.40.
    EXPECT_EQ(bare.steps[2].notes, "Payment code=0, amount=2.40");
    EXPECT_FALSE(bare.multiplePayments);
    // Stays empty although the payment step uses code 0, because the job itself named no code. A
    // caller can thus tell a bare T from an explicit T;0.
    EXPECT_EQ(bare.firstPaymentCode, "");
}

// One faulty line after a good sale; the error named must be among the
// plan's errors, with its job line index.
TEST(GoldenPlans, ReceiptRuleViolations) {
    const std::string sale = "S;Milk~unit~l;A;1.00;1\n";
    // Limits are tested at their edge where possible. 92233720368547758.07 is the largest 64-bit
    // count of hundredths: alone it is accepted as a price, but doubling it or adding one cent
    // overflows, and the error goes to the line that crosses the limit. A discount of 5.00 on a
    // 1.00 sale would give -4.00, and 1.00 off a 1.00 subtotal gives zero, which is refused as
    // well. A name made up of control characters alone counts as missing. The void of 3.00 fails
    // although a sale follows it, because only earlier lines count.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"S;Milk~unit~l;1.20;2\nT\n", "0|sale item tax is missing at line 1"},
        {"S;Milk~unit~l;A;0;2\nT\n", "0|sale item price must be non-zero at line 1"},
        {"S;Milk~unit~l;A;1.20;0\nT\n", "0|sale item quantity must be positive at line 1"},
        {"S;Milk~unit~l;A;1.20;1.0000001\nT\n", "0|Line 1: Sale item quantity has more than 6 decimals: 1.0000001"},
        {"S;Milk~unit~l;1.20;2;5;;H\nT\n", "0|Line 1: Sale item tax must be a letter A-G or a numeric tax code: H"},
        {"S;Milk~unit~l;A;92233720368547758.07;2\nT\n", "0|sale item total cannot be represented exactly at line 1"},
        // Sums past the 64-bit range are refused, never wrapped.
        {"S;Big;A;92233720368547758.07;1\nS;Cent;A;0.01;1\nT\n",
         "1|sale item total cannot be represented exactly at line 2"},
        {sale + "T;0;92233720368547758.07\nT;0;1.00\n", "1|payment amount must be at most 9999999.99 at line 2"},
        {"S;;A;1.00;1\nT\n", "0|sale item requires a product name at line 1"},
        {"S;\x01\x02~unit~kg;A;1.00;1\nT\n", "0|sale item requires a product name at line 1"},
        {sale + "T;1;0.50\nS;Bread;A;1.00;1\nT;0;1.50\n", "2|sale item cannot appear after payment started at line 3"},
        {sale + "T;1;0.50\nX\n", "2|cancel cannot appear after payment started at line 3"},
        {sale + "C;1;100.00\nT\n", "1|percentage discount must be from 0.01 through 99.99 at line 2"},
        {sale + "C;2;0\nT\n", "1|discount value must be positive at line 2"},
        {sale + "C;4;1\nT\n", "1|unsupported discount code at line 2"},
        {sale + "C;1;10\nC;1;10\nT\n", "2|item discount requires preceding sale at line 3"},
        {sale + "T;7\nC;3;0.10\nC;3;0.10\nT\n", "3|only one subtotal discount is allowed at line 4"},
        {sale + "T;1;0.50\nC;3;0.10\nT\n", "2|discount command cannot appear after payment started at line 3"},
        {sale + "C;3;5.00\nT\n", "1|item discount produces invalid line total at line 2"},
        {sale + "T;7\nC;3;1.00\nT\n", "2|subtotal discount produces invalid receipt total at line 3"},
        {sale + "T;x;1.00\n", "1|payment code must be a non-negative integer at line 2: x"},
        {sale + "T;0;0\n", "1|payment amount must be a positive decimal with at most two fraction digits at line 2"},
        {sale + "T;1\n", "1|Line 2: Payment command with payment type requires amount"},
        {"S;Neg~unit~l;A;-3.00;1\n" + sale + "T;0;1.00\n",
         "0|void line takes off 3.00 but the receipt has sold 0.00 in tax group A before it at line 1"},
        // The register takes one correction of the total in a receipt, even
        // after another sale and subtotal.
        {sale + "T;7\nC;3;0.10\nS;Bread;A;1.00;1\nT;7\nC;3;0.10\nT\n",
         "5|only one subtotal discount is allowed in a receipt at line 6"},
        {"P;\nT\n", "-1|final receipt total must remain positive"},
    };
    for (const auto& [job, expected] : cases) {
        SCOPED_TRACE(job);
        const auto plan = zlv::core::planRealJob(jobLines(job), zlv::test::defaultOptions());
        EXPECT_FALSE(plan.ok);
        const auto errors = errorTexts(plan.errors);
        // Searches instead of comparing the whole list because one fault often brings others: a
        // sale that is dropped also leaves the total at zero, which adds a job-wide error. The
        // full list is printed on failure, since a bare "not found" would not show what the
        // planner reported.
        EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end()) << ::testing::PrintToString(errors);
    }
}

// A void line (negative price) takes off only what the same receipt has
// already sold in its tax group; the register refuses any other with the
// receipt open, so the planner refuses the job.
TEST(GoldenPlans, VoidLinesTakeOffOnlyWhatTheirGroupHasSold) {
    // The planner keeps a running sum for each tax group. Sales of 2.00 and a void of 1.50 leave
    // 0.50 in group B, so a further void of 1.00 is refused. Taking off exactly what was sold is
    // allowed, as in the second row, where the tea then keeps the receipt total above zero. A
    // discount lowers the sum first: 2.00 less 0.50 leaves 1.50, too little for a void of 2.00.
    const struct {
        std::string job;
        std::string error;  // empty: planned
    } cases[] = {
        {"S;Beer~unit~pcs;A;2.00;1\nS;Deposit back~unit~pcs;A;-0.50;1\nT\n", ""},
        {"S;Beer~unit~pcs;A;2.00;1\nS;Beer back~unit~pcs;A;-2.00;1\nS;Tea~unit~pcs;A;1.00;1\nT\n", ""},
        {"S;Deposit back~unit~pcs;A;-0.50;1\nS;Beer~unit~pcs;A;2.00;1\nT\n",
         "0|void line takes off 0.50 but the receipt has sold 0.00 in tax group A before it at line 1"},
        // Another group's sales do not count.
        {"S;Beer~unit~pcs;A;2.00;1\nS;Bread back~unit~pcs;B;-0.50;1\nT\n",
         "1|void line takes off 0.50 but the receipt has sold 0.00 in tax group B before it at line 2"},
        // Earlier voids of the group count, and so does a discount on a sale.
        {"S;Beer~unit~pcs;B;2.00;1\nS;Back~unit~pcs;B;-1.50;1\nS;Back~unit~pcs;B;-1.00;1\nT\n",
         "2|void line takes off 1.00 but the receipt has sold 0.50 in tax group B before it at line 3"},
        {"S;Beer~unit~pcs;A;2.00;1\nC;3;0.50\nS;Back~unit~pcs;A;-2.00;1\nT\n",
         "2|void line takes off 2.00 but the receipt has sold 1.50 in tax group A before it at line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        const auto plan = zlv::core::planRealJob(jobLines(c.job), zlv::test::defaultOptions());
        const auto errors = errorTexts(plan.errors);
        if (c.error.empty()) {
            // Prints the errors because a valid job that is refused would otherwise give no hint
            // of the rule that stopped it.
            EXPECT_TRUE(plan.ok) << ::testing::PrintToString(errors);
        } else {
            EXPECT_FALSE(plan.ok);
            // The message holds both the amount taken off and the amount sold so far, so a match
            // also confirms the running sum and not just the refusal.
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end())
                << ::testing::PrintToString(errors);
        }
    }
    // Plans the first row again to see that the void reaches the payment: the bare T must ask for
    // 2.00 - 0.50 = 1.50. Opening, sale and void take steps 0 to 2, which puts the payment at step
    // 3.
    const auto plan = zlv::core::planRealJob(
        jobLines("S;Beer~unit~pcs;A;2.00;1\nS;Deposit back~unit~pcs;A;-0.50;1\nT\n"), zlv::test::defaultOptions());
    ASSERT_TRUE(plan.ok);
    EXPECT_EQ(zlv::test::stepText(plan.steps[3]), "53|0~1.50~|T|2");
}

TEST(GoldenPlans, JobTextControlCharactersNeverShiftPayloadFields) {
    // A TAB inside a name, free text or display text would become a field
    // separator of the DATECS payload.
    const auto plan = zlv::core::planRealJob(
        jobLines("S;Milk\tfresh~unit~kg;A;1.00;1\nP;Thank\tyou\nP;Bold\x01text;1\nT\nW;Up\tper;Lo\x7Fwer\n"),
        zlv::test::defaultOptions());
    ASSERT_TRUE(plan.ok) << ::testing::PrintToString(errorTexts(plan.errors));
    // A control character inside text becomes one space, whether it is a TAB, \x01 or \x7F, so the
    // number of payload fields stays the same. Had the TAB in "Milk fresh" survived, "fresh" would
    // have landed in the tax field and moved the price and quantity along by one. The TABs that
    // the planner writes itself, shown as ~, are untouched.
    const std::vector<std::string> expected = {
        kOpen,
        "49|Milk fresh~1~1.00~1~~~0~kg~|S|0",
        "54|Thank you~|P|1",
        "54|Bold text~1~~~~1~|P|2",
        "53|0~1.00~|T|3",
        "56||T|3",
        "47|Up per~|W|4",
        "35|Lo wer~|W|4",
    };
    EXPECT_EQ(stepTexts(plan), expected);

    // The literal is split after \x02 because a hex escape takes in as many hex digits as follow,
    // and the "e" of "er" is one. Joined up, it would be read as a different character.
    const auto nonFiscal = zlv::core::planRealJob(jobLines("Y;Head\x02"
                                                           "er\nN;a\tb;c\nT\n"),
                                                  zlv::test::defaultOptions());
    ASSERT_TRUE(nonFiscal.ok);
    // One job line can give several steps: Y opens the receipt and prints its header, and N prints
    // one line for each of its two fields. The steps share their line's index, and the TAB within
    // "a b" does not create a third text line.
    EXPECT_EQ(stepTexts(nonFiscal), (std::vector<std::string>{"38||Y|0", "42|Head er~~~~~~0~|Y|0", "42|a b~~~~~~0~|N|1",
                                                              "42|c~~~~~~0~|N|1", "39||T|2"}));
}

}  // namespace
