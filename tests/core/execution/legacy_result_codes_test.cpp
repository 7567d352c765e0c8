/*
 * Checks how the record of a plan run becomes one result code per job line. Small builders make
 * job lines from tokens, step records and a recorded failure; the tests put these together by hand
 * and compare what legacyResultCodes returns, so no planner or device takes part. A step is tied
 * to its line by a zero-based index into the token list, or -1 if it belongs to no line. An empty
 * optional in an expected list means the line gets no code, which differs from code 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/execution/legacy_result_codes.h"

namespace zlv::core {
namespace {

using C = DirectStepClassification;

LegacyCommandType typeOf(const std::string& token) {
    if (token == "S") return LegacyCommandType::SaleItem;
    if (token == "P") return LegacyCommandType::FiscalText;
    if (token == "T") return LegacyCommandType::Payment;
    if (token == "C") return LegacyCommandType::DiscountOrSurcharge;
    if (token == "W") return LegacyCommandType::Display;
    if (token == "O") return LegacyCommandType::OpenDrawer;
    if (token == "D") return LegacyCommandType::Duplicate;
    if (token == "350") return LegacyCommandType::PassThrough350;
    return LegacyCommandType::Unknown;
}

std::vector<LegacyCommand> lines(const std::vector<std::string>& tokens) {
    std::vector<LegacyCommand> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        LegacyCommand c;
        c.type = typeOf(tokens[i]);
        // The stored token is empty for -, which makes a blank line. Q is different, an unknown
        // line with a token: in a failed run it gets 2, while the blank line still gets nothing.
        c.token = tokens[i] == "-" ? "" : tokens[i];
        c.lineNumber = static_cast<int>(i) + 1;
        out.push_back(c);
    }
    return out;
}

// A step record: code, source token and line, classification, result code;
// sent unless the classification says it never left.
DirectPlanStepResult step(std::int32_t code, const std::string& token, std::int32_t line, C cls,
                          std::optional<int> resultCode = std::nullopt, bool sent = true) {
    DirectPlanStepResult s;
    s.commandCode = code;
    s.sourceLegacyCommand = token;
    s.sourceLineIndex = line;
    s.classification = cls;
    s.ok = cls == C::Ok;
    s.executed = cls != C::Skip;
    // Skip wins over the default of sent. A step held back before sending is different: it passes
    // sent as false and still counts as executed.
    s.commandSent = sent && cls != C::Skip;
    // Tests for presence, not value: a code of 0 is recorded as a known result.
    if (resultCode) {
        s.hasResultCode = true;
        s.parsedResultCode = *resultCode;
    }
    return s;
}

void fail(DirectPlanExecutionResult& r, std::int32_t code, C cls, bool sent, std::optional<int> deviceCode = {}) {
    r.failureRecorded = true;
    r.failedCommandCode = code;
    r.failedStepClassification = cls;
    r.anyCommandSent = sent;
    // An unanswered command that did go out may have taken effect, so the run ends as Unknown; the
    // same class with nothing sent is a plain Failed.
    r.finalStatus = cls == C::Unknown && sent ? DirectExecutionStatus::Unknown : DirectExecutionStatus::Failed;
    if (deviceCode) {
        r.failedDeviceResultCode = *deviceCode;
        r.failedDeviceResultCodeKnown = true;
    }
}

using Codes = std::vector<std::optional<int>>;
constexpr std::nullopt_t none = std::nullopt;

// The code of one step without its job: 0 for Ok, 2 for Skip, 3 for TransportErr whether or not
// the command went out, the device's own code when it reported an error with one, and 1 for the
// remaining failures. DeviceRefused depends on sent: 4 when the command was held back, 1 when it
// went out.
TEST(LegacyStepResultCode, OneStepRecord) {
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::Ok, 0)), 0);
    EXPECT_EQ(legacyStepResultCode(step(106, "O", 0, C::DeviceRefused, none, false)), 4);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::Skip)), 2);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::TransportErr, none, false)), 3);
    EXPECT_EQ(legacyStepResultCode(step(125, "D", 0, C::ValidationErr, none, false)), 1);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::DeviceErr, -112001)), -112001);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::DeviceErr)), 1);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::TransportErr)), 3);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::Unknown)), 1);
    EXPECT_EQ(legacyStepResultCode(step(49, "S", 0, C::ProtocolErr)), 1);
    EXPECT_EQ(legacyStepResultCode(step(106, "O", 0, C::DeviceRefused)), 1);
}

TEST(LegacyResultCodes, NothingReachedTheRegister) {
    DirectPlanExecutionResult r;
    // The failed opening step belongs to no line, so its 3 lands on the first line that has a
    // token, index 1; the payment was not run and gets 2.
    r.steps = {step(48, "", -1, C::TransportErr, none, false), step(49, "S", 1, C::Skip), step(53, "T", 2, C::Skip)};
    fail(r, 48, C::TransportErr, false);
    EXPECT_EQ(legacyResultCodes(lines({"-", "S", "T"}), r), (Codes{none, 3, 2}));

    DirectPlanExecutionResult invalid;
    // With no steps, the codes come from the recorded failure alone. The first line gets 3 here,
    // although a ValidationErr step judged by itself gives 1.
    fail(invalid, 0, C::ValidationErr, false);
    EXPECT_EQ(legacyResultCodes(lines({"S", "S", "T"}), invalid), (Codes{3, 2, 2}));
}

TEST(LegacyResultCodes, OpeningTheReceiptFailed) {
    DirectPlanExecutionResult r;
    r.steps = {step(48, "", -1, C::DeviceErr, -111024), step(49, "S", 0, C::Skip), step(53, "T", 1, C::Skip),
               step(56, "", -1, C::Skip)};
    fail(r, 48, C::DeviceErr, true, -111024);
    EXPECT_EQ(legacyResultCodes(lines({"S", "T"}), r), (Codes{-111024, 2}));

    // A display line before the sale gets 2 and takes the sale with it.
    r.steps.insert(r.steps.begin(), step(33, "W", 0, C::Ok, 0));
    // The inserted display step moves the others up by one, so steps[2] is now the sale and
    // steps[3] the payment, and their indexes must follow the new token list. The display step is
    // Ok with code 0, yet its line gets 2, and -111024 appears on no line.
    r.steps[2].sourceLineIndex = 1;
    r.steps[3].sourceLineIndex = 2;
    EXPECT_EQ(legacyResultCodes(lines({"W", "S", "T"}), r), (Codes{2, 2, 2}));
}

TEST(LegacyResultCodes, ReceiptLines) {
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        std::vector<DirectPlanStepResult> steps;
        DirectExecutionStatus status;
        std::optional<std::pair<int, C>> failure;  // recorded failure: command and class
        Codes expected;
    };
    // A line is judged by its own steps first. When the close is unanswered, the payment line has
    // an Ok 53 and an Unknown 56, so it gets 1 while the sale keeps 0. A line with no step depends
    // on the run: Q gets no code after a success but 2 after a failure, as does an item discount
    // whose sale failed.
    const Case cases[] = {
        {"all good, an unknown token gets nothing",
         {"S", "Q", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::Ok, 0), step(53, "T", 2, C::Ok, 0),
          step(56, "T", 2, C::Ok, 0)},
         DirectExecutionStatus::Success,
         std::nullopt,
         {0, none, 0}},
        {"sale refused for its unit, the rest not run",
         {"S", "S", "Q", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::DeviceErr, -112001), step(49, "S", 1, C::Skip),
          step(53, "T", 3, C::Skip), step(56, "T", 3, C::Skip)},
         DirectExecutionStatus::Failed,
         std::make_pair(49, C::DeviceErr),
         {-112001, 2, 2, 2}},
        {"payment accepted, close unanswered",
         {"S", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::Ok, 0), step(53, "T", 1, C::Ok, 0),
          step(56, "T", 1, C::Unknown)},
         DirectExecutionStatus::Unknown,
         std::make_pair(56, C::Unknown),
         {0, 1}},
        {"copy refused after a good close: D never stops later lines",
         {"S", "T", "D", "P"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::Ok, 0), step(53, "T", 1, C::Ok, 0),
          step(56, "T", 1, C::Ok, 0), step(125, "D", 2, C::DeviceErr, -111018), step(54, "P", 3, C::Ok, 0)},
         DirectExecutionStatus::Success,
         std::nullopt,
         {0, 0, -111018, 0}},
        {"drawer kept shut while the receipt is open",
         {"S", "O", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::Ok, 0), step(106, "O", 1, C::DeviceRefused, none, false),
          step(53, "T", 2, C::Ok, 0), step(56, "T", 2, C::Ok, 0)},
         DirectExecutionStatus::Success,
         std::nullopt,
         {0, 4, 0}},
        {"item discount inside its sale",
         {"S", "C", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::DeviceErr, -111009), step(53, "T", 2, C::Skip),
          step(56, "T", 2, C::Skip)},
         DirectExecutionStatus::Failed,
         std::make_pair(49, C::DeviceErr),
         {-111009, 2, 2}},
        {"subtotal discount refused",
         {"S", "C", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::Ok, 0), step(51, "C", 1, C::DeviceErr, -111010),
          step(53, "T", 2, C::Skip), step(56, "T", 2, C::Skip)},
         DirectExecutionStatus::Failed,
         std::make_pair(51, C::DeviceErr),
         {0, -111010, 2}},
        {"a failed read-only 350 command does not stop the next line",
         {"350", "350"},
         {step(74, "350", 0, C::DeviceErr, -1), step(70, "350", 1, C::Ok, 0)},
         DirectExecutionStatus::Success,
         std::nullopt,
         {-1, 0}},
        {"a failed mutating 350 command does",
         {"350", "350"},
         {step(49, "350", 0, C::DeviceErr, -112001), step(70, "350", 1, C::Skip)},
         DirectExecutionStatus::Failed,
         std::make_pair(49, C::DeviceErr),
         {-112001, 2}},
        {"a line with no step when the run failed",
         {"S", "Q", "T"},
         {step(48, "", -1, C::Ok, 0), step(49, "S", 0, C::Ok, 0), step(53, "T", 2, C::ProtocolErr)},
         DirectExecutionStatus::Failed,
         std::make_pair(53, C::ProtocolErr),
         {0, 2, 1}},
    };
    for (const Case& c : cases) {
        DirectPlanExecutionResult r;
        r.steps = c.steps;
        r.anyCommandSent = true;
        if (c.failure) fail(r, c.failure->first, c.failure->second, true);
        // Must come after fail, which writes finalStatus too; the table's value is the one that
        // has to stay.
        r.finalStatus = c.status;
        EXPECT_EQ(legacyResultCodes(lines(c.tokens), r), c.expected) << c.name;
    }
}

TEST(LegacyResultCodes, ItemDiscountFindsItsSale) {
    DirectPlanExecutionResult r;
    DirectPlanStepResult sale = step(49, "S", 0, C::Ok, 0);
    // One step can serve two lines: the sale at index 0 also carries the discount at index 1, so
    // the C line takes the sale's 0 although no step has it as its main source.
    sale.secondarySourceLineIndex = 1;
    r.steps = {sale};
    r.finalStatus = DirectExecutionStatus::Success;
    EXPECT_EQ(legacyResultCodes(lines({"S", "C"}), r), (Codes{0, 0}));
    EXPECT_EQ(stepsForLegacyLine(r, 0, "S").size(), 1u);
    // The last argument narrows by command code: the line has one step, but it is 49, not 53.
    EXPECT_EQ(stepsForLegacyLine(r, 0, "S", 53).size(), 0u);
    EXPECT_EQ(stepsForLegacyLine(r, 0, "T").size(), 0u);
    EXPECT_EQ(firstFailureCode({}), 0);
}

}  // namespace
}  // namespace zlv::core

namespace zlv::core {
namespace {

TEST(LegacyResultCodes, ALineTakesItsStepsInPlanOrderWhereverTheyLie) {
    // The payment line's steps come apart in the plan, around steps of
    // other lines and of no line; its first failing step in plan order
    // gives the code, and a step naming a line the job lacks is passed over.
    DirectPlanExecutionResult r;
    r.steps = {step(48, "", -1, C::Ok, 0),      step(53, "T", 2, C::Ok, 0),
               step(49, "S", 0, C::Ok, 0),      step(56, "T", 2, C::DeviceErr, -111024),
               step(49, "S", 1, C::Ok, 0),      step(56, "T", 2, C::ProtocolErr),
               step(80, "B", 7, C::ProtocolErr)};
    r.anyCommandSent = true;
    fail(r, 56, C::DeviceErr, true, -111024);
    r.finalStatus = DirectExecutionStatus::Failed;
    // The second sale's step comes after the failed 56 in the plan and still gives 0. The later
    // ProtocolErr would have given the payment 1.
    EXPECT_EQ(legacyResultCodes(lines({"S", "S", "T"}), r), (Codes{0, 0, -111024}));
}

}  // namespace
}  // namespace zlv::core
