/*
 * Runs job text through the whole dry-run chain and checks what each stage hands to the next.
 * Lines are parsed into legacy commands, normalized into bridge commands, turned into a plan of
 * steps and then run without a device. Issues found early travel along with their command, and the
 * plan adds its own; an error there makes the step, and with it the job, fail. The texts are
 * compared exactly, so a change of wording in the descriptions, actions or summary shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/jobs/dry_run.h"

namespace {

using zlv::core::BridgeCommandType;
using zlv::core::LegacyCommandKind;

// Keeps the output of the three later stages side by side. With the inputs used here, bridge
// command, plan step and step result share one index, which the tests rely on.
struct Pipeline {
    std::vector<zlv::core::BridgeCommand> bridge;
    zlv::core::DryRunExecutionPlan plan;
    zlv::core::DryRunExecutionResult result;
};

// The stages must run in this order, since each takes the previous one's output. What
// parseLegacyCommands returns is not looked at; a bad line is expected to show up as issues
// further on.
Pipeline run(const std::string& text) {
    std::vector<zlv::core::LegacyCommand> commands;
    zlv::core::parseLegacyCommands(text, commands);
    Pipeline p;
    p.bridge = zlv::core::normalizeLegacyCommands(commands);
    p.plan = zlv::core::buildDryRunExecutionPlan(p.bridge);
    p.result = zlv::core::runDryRun(p.plan);
    return p;
}

// Folds severity and message into one string, so that a single comparison covers the texts, their
// severities and their order.
std::vector<std::string> issueTexts(const std::vector<zlv::core::PipelineIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(zlv::core::pipelineSeverityWord(i.severity) + ": " + i.message);
    return out;
}

// A job without commands counts as a success with zero steps, not as an error.
TEST(DryRun, EmptyJobSucceeds) {
    const Pipeline p = run("");
    EXPECT_TRUE(p.bridge.empty());
    EXPECT_TRUE(p.plan.steps.empty());
    EXPECT_EQ(zlv::core::formatDryRunSummary(p.result), "Success: yes\nSteps: 0\nWarnings: 0\nErrors: 0");
}

TEST(DryRun, KindsStepTypesDescriptionsAndActions) {
    struct Case {
        std::string line;
        LegacyCommandKind kind;
        BridgeCommandType type;
        std::string description;
        std::string action;
        bool ok;
    };
    // Missing values stay visible as empty ones: "S;Bread;1.50;2" has one field too few, which is
    // read as a missing tax group, not as a shifted price. Such a step keeps its normal
    // description and action and differs only in ok. Texts with a space or a comma are quoted, and
    // for "I;0;100" the description shows the second value alone.
    const std::vector<Case> cases = {
        {"S;White bread;A;1.50;2", LegacyCommandKind::SaleItem, BridgeCommandType::SaleItem,
         "item=\"White bread\", tax=A, price=1.50, qty=2", "Would add sale item", true},
        {"S;Bread;1.50;2", LegacyCommandKind::SaleItem, BridgeCommandType::SaleItem,
         "item=Bread, tax=, price=1.50, qty=2", "Would add sale item", false},
        {"T;0;5.00", LegacyCommandKind::Payment, BridgeCommandType::Payment, "paymentType=0, amount=5.00",
         "Would add payment", true},
        {"T;7", LegacyCommandKind::Payment, BridgeCommandType::Payment, "paymentType=7, amount=", "Would add payment",
         false},
        {"C;1;10", LegacyCommandKind::CommentOrNoOp, BridgeCommandType::NoOp, "Comment or no-op", "No operation", true},
        {"O", LegacyCommandKind::CommentOrNoOp, BridgeCommandType::NoOp, "Comment or no-op", "No operation", true},
        {"P;Hello, world", LegacyCommandKind::PrintText, BridgeCommandType::PrintText, "text=\"Hello, world\"",
         "Would print text", true},
        {"N;Thanks", LegacyCommandKind::PrintText, BridgeCommandType::PrintText, "text=Thanks", "Would print text",
         true},
        {"Y", LegacyCommandKind::PrintText, BridgeCommandType::PrintText, "text=", "Would print text", true},
        {"I;0;100", LegacyCommandKind::CashInOut, BridgeCommandType::CashInOut, "amount=100",
         "Would register cash movement", true},
        {"X", LegacyCommandKind::CancelReceipt, BridgeCommandType::CancelReceipt, "Cancel receipt",
         "Would cancel open receipt if safe", true},
        {"A", LegacyCommandKind::XReport, BridgeCommandType::XReport, "X report", "Would print X report", true},
        {"Z", LegacyCommandKind::ZReport, BridgeCommandType::ZReport, "Z report", "Would print Z report", true},
        {"D", LegacyCommandKind::DuplicateReceipt, BridgeCommandType::DuplicateReceipt, "Duplicate receipt",
         "Would print duplicate receipt", true},
        {"B", LegacyCommandKind::Beep, BridgeCommandType::Beep, "Beep", "Would beep", true},
        {"W;Total 5", LegacyCommandKind::DisplayText, BridgeCommandType::DisplayText, "text=\"Total 5\"",
         "Would display text", true},
        {"350;74", LegacyCommandKind::PassThroughRaw, BridgeCommandType::PassThroughRaw, "payload=74",
         "Would pass raw command to fiscal device", true},
        {"#x", LegacyCommandKind::Unknown, BridgeCommandType::Unsupported, "Unsupported command",
         "Cannot execute unsupported command", false},
    };
    for (const auto& c : cases) {
        const Pipeline p = run(c.line);
        // Has to stop the test on a mismatch, because the lines below index the first element of
        // each list.
        ASSERT_EQ(p.plan.steps.size(), 1u) << c.line;
        EXPECT_EQ(p.bridge[0].kind, c.kind) << c.line;
        EXPECT_EQ(p.plan.steps[0].type, c.type) << c.line;
        EXPECT_EQ(p.plan.steps[0].description, c.description) << c.line;
        EXPECT_EQ(p.plan.steps[0].action, c.action) << c.line;
        EXPECT_EQ(p.result.stepResults[0].ok, c.ok) << c.line;
        EXPECT_EQ(p.result.success, c.ok) << c.line;
        // A failed step reports one fixed sentence in place of its action, whatever the error was;
        // the details stay in the plan's issues.
        EXPECT_EQ(p.result.stepResults[0].message, c.ok ? c.action : "Step failed due to execution plan errors");
    }
}

TEST(DryRun, UnknownLineCarriesTwoWarningsAndAnError) {
    const Pipeline p = run("S;a;A;1;1\n#what");
    EXPECT_EQ(issueTexts(p.bridge[1].issues),
              (std::vector<std::string>{"Warning: Unknown command is not parameter-parsed",
                                        "Warning: Legacy command could not be normalized"}));
    // The two warnings from normalizing come first, in their old order, and the plan's own error
    // is added after them. That error is what makes the step fail.
    EXPECT_EQ(issueTexts(p.plan.steps[1].issues),
              (std::vector<std::string>{"Warning: Unknown command is not parameter-parsed",
                                        "Warning: Legacy command could not be normalized",
                                        "Error: Unsupported bridge command"}));
    // Line numbers count from 1 in the job text and are kept even for an issue first raised by the
    // plan.
    EXPECT_EQ(p.plan.steps[1].issues[2].lineNumber, 2);
    EXPECT_TRUE(p.plan.hasErrors);
    // Warnings of a failed step are not counted.
    EXPECT_EQ(zlv::core::formatDryRunSummary(p.result), "Success: no\nSteps: 2\nWarnings: 0\nErrors: 1");
}

TEST(DryRun, CountsEachIssueOnce) {
    // One error and two warnings on three separate lines: the empty price fails the first step,
    // while the other two steps succeed with a warning each. As no warning sits on a failed step,
    // plan and result agree on two.
    const Pipeline p = run("S;Bread;A;;2\n350;74\nC;1");
    EXPECT_EQ(p.plan.errorCount(), 1u);    // the missing price
    EXPECT_EQ(p.plan.warningCount(), 2u);  // pass-through review, discount without value
    EXPECT_EQ(p.result.failedStepCount, 1u);
    EXPECT_EQ(p.result.warningCount, 2u);
    // The missing price is the last issue of its step, so anything carried over from earlier
    // stages would stand before it.
    EXPECT_EQ(p.plan.steps[0].issues.back().message, "Sale item price is missing");
}

TEST(DryRun, QuotingAndSummaries) {
    EXPECT_EQ(zlv::core::quoteParameterText("plain"), "plain");
    EXPECT_EQ(zlv::core::quoteParameterText("a b"), "\"a b\"");
    EXPECT_EQ(zlv::core::quoteParameterText("a,b"), "\"a,b\"");
    // Quotes are put around the text because of its spaces; the quotes already inside are left as
    // they are, without escaping, so the result is for reading and not for parsing back.
    EXPECT_EQ(zlv::core::quoteParameterText("say \"hi\" now"), "\"say \"hi\" now\"");
    const Pipeline p = run("T;1;2.00\nI;1;3\n350;9;x\nN;a b\nX");
    EXPECT_EQ(zlv::core::formatLegacyParameters(p.bridge[0]), "paymentType=1, amount=2.00");
    EXPECT_EQ(zlv::core::formatLegacyParameters(p.bridge[1]), "amount=3");
    // The payload is everything after the first semicolon, with later semicolons kept: "350;9;x"
    // gives "9;x". A command without parameters, such as X below, gives its description instead.
    EXPECT_EQ(zlv::core::formatLegacyParameters(p.bridge[2]), "payload=9;x");
    EXPECT_EQ(zlv::core::formatLegacyParameters(p.bridge[3]), "text=\"a b\"");
    EXPECT_EQ(zlv::core::formatLegacyParameters(p.bridge[4]), "Cancel receipt");
    // Both functions take plain integers and return a name for each number tried here, also for
    // one that is no valid kind. They differ at 0, which is "Unknown" for a legacy kind but a real
    // step type for a bridge command.
    EXPECT_EQ(zlv::core::legacyCommandKindName(0), "Unknown");
    EXPECT_EQ(zlv::core::legacyCommandKindName(14), "Unknown");
    EXPECT_EQ(zlv::core::bridgeCommandTypeName(0), "ValidateInput");
    EXPECT_EQ(zlv::core::bridgeCommandTypeName(14), "Unsupported");
    EXPECT_EQ(zlv::core::bridgeCommandTypeName(-1), "Unsupported");
}

}  // namespace
