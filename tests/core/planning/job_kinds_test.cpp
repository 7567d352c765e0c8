// The planners behind the dispatch, case by case: service commands,
// non-fiscal receipts, cash movements and pass-through lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/planning/cash_operations.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/non_fiscal.h"
#include "core/planning/pass_through.h"
#include "core/planning/service_commands.h"
#include "planning_test_support.h"

namespace {

using namespace zlv::core;
using zlv::test::errorTexts;
using zlv::test::jobLines;
using zlv::test::stepTexts;

// One letter held as two UTF-8 bytes, so a limit counted in bytes gives a different result from
// one counted in characters.
const std::string ZHE = "\xD0\x96";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each expected step reads as command code, payload with tabs shown as ~, source command and
// zero-based line index. One line may give several steps: the second D yields 76 and 125, both
// with index 1.
TEST(ServiceCommands, BeepDisplayAndDrawerPayloads) {
    struct Case {
        std::string job;
        std::vector<std::string> steps;
    };
    // A beep takes its two numbers together or not at all: when either is missing or not numeric,
    // both fall back to 250 and 1150, so the 440 in "B;440" is dropped. For W the filled fields
    // choose the command: none gives 33, a bottom line alone 35, a top line alone 47.
    const std::vector<Case> cases = {
        {"B;440;200", {"80|440~200~|B|0"}},
        {"B;440", {"80|250~1150~|B|0"}},
        {"B;x;200", {"80|250~1150~|B|0"}},
        {"B 440 200", {"80|250~1150~|B|0"}},
        {"B", {"80|250~1150~|B|0"}},
        {"W", {"33||W|0"}},
        {"W; ;Bottom", {"35|Bottom~|W|0"}},
        {"W;Top", {"47|Top~|W|0"}},
        {"W;ABCDEFGHIJKLMNOPQRSTUVWXY", {"47|ABCDEFGHIJKLMNOPQRST~|W|0"}},
        // The display holds 20 characters, one byte each in the register's
        // code page: a Cyrillic line is cut after its 20th letter, not its
        // 20th byte of UTF-8.
        {"W;a" + repeat(ZHE, 11), {"47|a" + repeat(ZHE, 11) + "~|W|0"}},
        {"W;a" + repeat(ZHE, 25), {"47|a" + repeat(ZHE, 19) + "~|W|0"}},
        {"D\nD", {"76||D|0", "125||D|0", "76||D|1", "125||D|1"}},
    };
    const PrintPlanOptions options = zlv::test::defaultOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const DatecsPlanBuild build = planStandaloneCommandJob(jobLines(c.job), options);
        EXPECT_TRUE(build.valid);
        EXPECT_EQ(stepTexts(build), c.steps);
    }

    // The impulse is clamped to 0..65535 instead of being refused: 70000 becomes 65535, -5 becomes
    // 0 and 150 passes unchanged.
    PrintPlanOptions drawer = options;
    for (const auto& [impulse, payload] : std::vector<std::pair<int, std::string>>{
             {70000, "106|65535~|O|0"}, {-5, "106|0~|O|0"}, {150, "106|150~|O|0"}}) {
        drawer.drawerImpulseMs = impulse;
        EXPECT_EQ(stepTexts(planStandaloneCommandJob(jobLines("O"), drawer)), std::vector<std::string>{payload});
    }
}

// Planning goes on past a bad line, so both foreign lines are reported and the step for A stays in
// the build. A filled step list therefore does not mean the job may run; valid decides that. The
// number before the bar is the zero-based index, while the message counts from one.
TEST(ServiceCommands, StandaloneJobReportsEveryForeignLine) {
    const DatecsPlanBuild build = planStandaloneCommandJob(jobLines("A\nI;0;5\nS;x\n"), zlv::test::defaultOptions());
    EXPECT_FALSE(build.valid);
    EXPECT_EQ(stepTexts(build), std::vector<std::string>{"69|X~|A|0"});
    EXPECT_EQ(errorTexts(build.errors),
              (std::vector<std::string>{"1|Unsupported command in standalone parity job at line 2: I",
                                        "2|Unsupported command in standalone parity job at line 3: S"}));
    // A job without lines is invalid too.
    EXPECT_FALSE(planStandaloneCommandJob({}, zlv::test::defaultOptions()).valid);
}

TEST(NonFiscal, OrderOfOpenTextAndClose) {
    struct Case {
        std::string job;
        std::vector<std::string> errors;
    };
    // An index of -1 marks an error about the whole job rather than one line. "N;x" gets both
    // kinds: the text comes before any Y, and no Y ever opens the receipt. "T;1" is read as a
    // payment of type 1 without its amount, so it fails on its fields and adds no second error
    // about the missing close.
    const std::vector<Case> cases = {
        {"Y\nT\nT", {"2|Non-fiscal receipt already closed at line 3"}},
        {"Y\nT\nY", {"2|Non-fiscal receipt already open at line 3"}},
        {"Y\nN;x", {"-1|Non-fiscal receipt must end with close (T)"}},
        {"N;x",
         {"0|Non-fiscal text requires Y (open) first at line 1", "-1|Non-fiscal job requires Y to open the receipt"}},
        {"Y\nA\nT", {"1|Unsupported command in non-fiscal job at line 2"}},
        {"Y\nS;x\nT", {"1|Fiscal command cannot appear in a non-fiscal job at line 2"}},
        {"Y\nI;0;5\nT", {"1|Unsupported command in non-fiscal job at line 2: I"}},
        {"Y\nT\nN;late", {"2|Non-fiscal text after close at line 3"}},
        {"Y\nN\nT", {"1|Empty N is a last-receipt query and cannot mix with other job commands at line 2"}},
        {"T", {"0|Non-fiscal close without open at line 1", "-1|Non-fiscal job requires Y to open the receipt"}},
        {"Y\nT;1", {"1|Line 2: Payment command with payment type requires amount"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const DatecsPlanBuild build = planNonFiscalReceiptJob(jobLines(c.job), PrintPlanOptions{});
        EXPECT_FALSE(build.valid);
        // The whole list is compared, so an extra follow-up error or a changed order fails as
        // well.
        EXPECT_EQ(errorTexts(build.errors), c.errors);
    }

    // Each field of an N line becomes its own text step with the index of that line. Here the 120
    // letters are cut to 40, the empty middle field still prints as a blank line, and "end" comes
    // third.
    const std::string longText(120, 'w');
    const DatecsPlanBuild ok = planNonFiscalReceiptJob(jobLines("Y\nN;" + longText + ";;end\nT"), PrintPlanOptions{});
    ASSERT_TRUE(ok.valid);
    EXPECT_EQ(stepTexts(ok), (std::vector<std::string>{"38||Y|0", "42|" + longText.substr(0, 40) + "~~~~~~0~|N|1",
                                                       "42|~~~~~~0~|N|1", "42|end~~~~~~0~|N|1", "39||T|2"}));
    EXPECT_EQ(ok.steps[1].notes, "Non-fiscal text");
    EXPECT_EQ(ok.steps[3].notes, "Non-fiscal text line 3");
    EXPECT_EQ(ok.firstFiscalLineIndex, 0);

    // Fields holding nothing but spaces count as empty, so both lines are queries. Each is refused
    // separately and no step is planned.
    const DatecsPlanBuild query = planLastReceiptQueryJob(jobLines("N\nN;  "));
    EXPECT_EQ(errorTexts(query.errors),
              (std::vector<std::string>{
                  "0|Empty N is a last-receipt query; DATECS command is not assigned (Protocol Findings section 24)",
                  "1|Empty N is a last-receipt query; DATECS command is not assigned (Protocol Findings section 24)"}));
    EXPECT_TRUE(query.steps.empty());
    EXPECT_EQ(planLastReceiptQueryJob({}).errors.size(), 1u);
    // Several blank fields are still an empty N, but a bare P is not one: the command is checked
    // as well as the fields.
    EXPECT_TRUE(isEmptyNonFiscalText(jobLines("N; ; ")[0]));
    EXPECT_FALSE(isEmptyNonFiscalText(jobLines("P")[0]));
}

TEST(CashOperations, StepsAndRefusals) {
    // Amounts reach the payload as written, so "5" is not padded to "5.00". The closing "T;;" has
    // no values; it is accepted and adds no step.
    const DatecsPlanBuild good = planCashOperationJob(jobLines("I;1;12.50\nI;0;5\nT;;"));
    ASSERT_TRUE(good.valid);
    EXPECT_EQ(stepTexts(good), (std::vector<std::string>{"70|1~12.50~|I|0", "70|0~5~|I|1"}));
    EXPECT_EQ(good.steps[0].stepKind, DatecsPlanStepKind::CashOut);
    EXPECT_EQ(good.steps[0].notes, "Cash out");
    EXPECT_EQ(good.steps[1].stepKind, DatecsPlanStepKind::CashIn);
    EXPECT_EQ(good.steps[1].notes, "Cash in");

    // Malformed amounts share the message for zero and negative ones: three decimals, a plus sign,
    // a bare trailing point and an empty field are all refused this way.
    for (const char* amount : {"0", "-5.00", "5.001", "+5", "5.", ""}) {
        const DatecsPlanBuild b = planCashOperationJob(jobLines(std::string("I;0;") + amount));
        EXPECT_FALSE(b.valid) << amount;
        EXPECT_EQ(errorTexts(b.errors), std::vector<std::string>{"0|cash operation amount must be positive at line 1"})
            << amount;
    }
    // The step is built even though the code is refused: it keeps the 2 in its payload and is
    // classed as CashIn, since the kind does not depend on the code being valid.
    const DatecsPlanBuild code2 = planCashOperationJob(jobLines("I;2;5.00"));
    EXPECT_EQ(errorTexts(code2.errors), std::vector<std::string>{"0|cash operation code must be 0 or 1 at line 1"});
    EXPECT_EQ(stepTexts(code2), std::vector<std::string>{"70|2~5.00~|I|0"});
    EXPECT_EQ(code2.steps[0].stepKind, DatecsPlanStepKind::CashIn);
    // An empty code shows as 0 in the step, but that is no default for cash in: the job is still
    // invalid.
    const DatecsPlanBuild emptyCode = planCashOperationJob(jobLines("I;;5.00"));
    EXPECT_EQ(stepTexts(emptyCode), std::vector<std::string>{"70|0~5.00~|I|0"});
    EXPECT_FALSE(emptyCode.valid);

    // Unlike "T;;" above, a T with a value is a payment and is refused.
    const DatecsPlanBuild pay = planCashOperationJob(jobLines("I;0;5\nT;5\nX"));
    EXPECT_EQ(errorTexts(pay.errors),
              (std::vector<std::string>{"1|payment line is not valid in a cash operation job at line 2",
                                        "2|Cash operation job contains non-I command: X"}));
    // An empty job is invalid without any error text, so a caller has to test valid and not
    // whether errors is empty.
    const DatecsPlanBuild none = planCashOperationJob({});
    EXPECT_FALSE(none.valid);
    EXPECT_TRUE(none.errors.empty());
}

TEST(PassThrough, PayloadParsing) {
    struct Case {
        const char* raw;
        bool ok;
        int code;
        std::string data;
        std::vector<std::string> messages;
    };
    // The written marker [TAB] becomes a real tab, separators and line ends at the tail are
    // dropped, and a semicolon inside the data stays. The code must then be a number, lie in
    // 1..255 and differ from 61. That last test works on the parsed value, so "061" is caught too.
    // A code too large to parse, such as 99999999999, is reported as not numeric rather than out
    // of range.
    const std::vector<Case> cases = {
        {"70;1[TAB]5.00[TAB]", true, 70, "1\t5.00\t", {}},
        {"69", true, 69, "", {}},
        {"45;;;", true, 45, "", {}},
        {"54;a;b", true, 54, "a;b", {}},
        {"54;a\r\n", true, 54, "a", {}},
        {"255", true, 255, "", {}},
        {"x;1", false, 0, "", {"350 target DATECS command code must be numeric"}},
        {"x", false, 0, "", {"350 payload must start with target DATECS command code"}},
        {"", false, 0, "", {"350 payload must start with target DATECS command code"}},
        {"0", false, 0, "", {"350 target DATECS command code must be 1..255"}},
        {"256;1", false, 0, "", {"350 target DATECS command code must be 1..255"}},
        {"350;69", false, 0, "", {"350 target DATECS command code must be 1..255"}},
        {"99999999999;1", false, 0, "", {"350 target DATECS command code must be numeric"}},
        {"61", false, 0, "", {"350 target DATECS command code 61 is not allowed"}},
        {"61;26-01-01 10:00:00", false, 0, "", {"350 target DATECS command code 61 is not allowed"}},
        {"061;x", false, 0, "", {"350 target DATECS command code 61 is not allowed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        Direct350Payload payload;
        std::vector<std::string> messages;
        EXPECT_EQ(parseDirect350Payload(c.raw, payload, messages), c.ok);
        EXPECT_EQ(messages, c.messages);
        // For refused rows the code 0 and empty data are fillers, so the payload is compared after
        // a success alone.
        if (c.ok) {
            EXPECT_EQ(payload.targetCode, c.code);
            EXPECT_EQ(payload.data, c.data);
        }
    }
}

TEST(PassThrough, JobPlanning) {
    PrintPlanOptions options = zlv::test::defaultOptions();
    // Command 106 with blank data gets 150 filled in, while an explicit 300 is kept.
    const DatecsPlanBuild good =
        planDirect350Job(jobLines("350;70;1[TAB]5.00[TAB]\n350;106; [TAB]\n350;106;300[TAB]"), options);
    ASSERT_TRUE(good.valid);
    EXPECT_EQ(stepTexts(good), (std::vector<std::string>{"70|1~5.00~|350|0", "106|150~|350|1", "106|300~|350|2"}));
    EXPECT_EQ(good.steps[0].notes, "350 pass-through command 70");
    EXPECT_EQ(good.steps[0].stepKind, DatecsPlanStepKind::PassThrough);

    // The good first line keeps its step although the next two are refused, so valid has to be
    // read before the steps are used.
    const DatecsPlanBuild bad = planDirect350Job(jobLines("350;69\n350;x\n350;61"), options);
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(stepTexts(bad), std::vector<std::string>{"69||350|0"});
    EXPECT_EQ(errorTexts(bad.errors),
              (std::vector<std::string>{"1|350 payload must start with target DATECS command code",
                                        "2|350 target DATECS command code 61 is not allowed"}));

    // With the setting off, the dispatch refuses the job as a whole: one error at -1, no step, and
    // no word about the malformed "350;x". The mode is still reported as Direct350.
    options.enableCommand350 = false;
    const auto off = planRealJob(jobLines("350;69\n350;x"), options);
    EXPECT_EQ(errorTexts(off.errors), std::vector<std::string>{"-1|Command 350 is disabled in settings"});
    EXPECT_TRUE(off.steps.empty());
    EXPECT_EQ(off.jobMode, RealJobMode::Direct350);
}

}  // namespace

// A request longer than the register takes (213 data bytes) would be
// refused only when its turn came, with the receipt already open: the whole
// plan is refused up front instead.
TEST(RequestLimit, PlansWithAStepTooLongForTheRegisterAreRefused) {
    // This test stands outside the unnamed namespace, yet repeat, ZHE and the using declarations
    // remain visible, because that namespace's names can be used in the rest of the file.
    const std::string longText(495, 'x');
    // A sale or a text line never gets that far: the register's own limits
    // refuse the long name and cut the long text first.
    const auto sale = planRealJob(jobLines("S;" + longText + "~unit~buc;A;1.00;1\nT\n"), zlv::test::defaultOptions());
    EXPECT_EQ(errorTexts(sale.errors),
              (std::vector<std::string>{"0|sale item name must be at most 72 characters at line 1"}));
    const auto text = planRealJob(jobLines("Y\nN;" + longText + "\nT\n"), zlv::test::defaultOptions());
    EXPECT_TRUE(text.ok);
    // Step 0 opens the receipt, so the text is step 1. Using at() makes a plan that is too short
    // throw instead of reading past the end.
    EXPECT_EQ(text.steps.at(1).payloadText, std::string(40, 'x') + "\t\t\t\t\t\t0\t");
    // The limit counts the register's bytes, not the UTF-8 text's: a
    // Cyrillic letter is two bytes here and one on the line.
    const struct {
        // The "350;42;" prefix does not count towards the limit: 213 data bytes pass and 214 fail.
        // 200 Cyrillic letters are 400 bytes of UTF-8 but pass as 200.
        std::string job;
        std::string error;  // empty: planned
    } cases[] = {
        {"350;42;" + std::string(213, 'y') + "\n", ""},
        {"350;42;" + std::string(214, 'y') + "\n",
         "DATECS command 42 data of 214 bytes is more than the register takes in one request (at most 213) at line 1"},
        {"350;42;" + repeat(ZHE, 200) + "\n", ""},
        {"350;42;" + repeat(ZHE, 300) + "\n",
         "DATECS command 42 data of 300 bytes is more than the register takes in one request (at most 213) at line 1"},
    };
    // The advertising QR code goes after the payment: one its request cannot
    // hold would leave a paid receipt open.
    PrintPlanOptions qr = zlv::test::defaultOptions();
    qr.advertisingQrEnabled = true;
    // The request adds five bytes to the QR data: 209 make 214, one too many, and dropping one
    // character gives exactly 213. The error carries index 1, the T line.
    qr.advertisingQrData = std::string(209, 'q');
    const auto qrPlan = planRealJob(jobLines("S;Tea~unit~buc;A;1.00;1\nT\n"), qr);
    ASSERT_FALSE(qrPlan.ok);
    EXPECT_EQ(errorTexts(qrPlan.errors),
              std::vector<std::string>{"1|DATECS command 84 data of 214 bytes is more than the register takes in one "
                                       "request (at most 213) at line 2"});
    qr.advertisingQrData.pop_back();
    EXPECT_TRUE(planRealJob(jobLines("S;Tea~unit~buc;A;1.00;1\nT\n"), qr).ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.substr(0, 12));
        const auto plan = planRealJob(jobLines(c.job), zlv::test::defaultOptions());
        EXPECT_EQ(plan.ok, c.error.empty());
        if (!c.error.empty()) {
            // Calling back() on an empty vector is undefined, so the test stops here if no error
            // was reported.
            ASSERT_FALSE(plan.errors.empty());
            EXPECT_EQ(plan.errors.back().text, c.error);
        }
    }
}
