#pragma once
// The offline pipeline that checks a job file without any register:
//   normalizeLegacyCommands   one BridgeCommand per LegacyCommand
//   buildDryRunExecutionPlan  one DryRunStep per BridgeCommand
//   runDryRun                 executes the plan on paper
// Each stage keeps one output record per input record, in the same order,
// and fails on nothing: odd lines become issues and failed steps. Nothing
// here opens a port, sends a frame or writes a file; real jobs use the
// receipt planner instead.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/jobs/legacy_parameters.h"

namespace zlv::core {

struct PipelineIssue {
    std::int32_t lineNumber = 0;
    PipelineIssueSeverity severity = PipelineIssueSeverity::Warning;  // exactly 1 is an error
    std::string message;

    bool isError() const { return severity == PipelineIssueSeverity::Error; }
};

// "Error" or "Warning".
std::string pipelineSeverityWord(PipelineIssueSeverity severity);

enum class LegacyCommandKind : std::int32_t {
    Unknown = 0,
    SaleItem = 1,
    Payment = 2,
    PrintText = 3,
    CashInOut = 4,
    CancelReceipt = 5,
    XReport = 6,
    ZReport = 7,
    OpenDrawer = 8,
    DuplicateReceipt = 9,
    Beep = 10,
    DisplayText = 11,
    PassThroughRaw = 12,
    CommentOrNoOp = 13,
};

enum class BridgeCommandType : std::int32_t {
    ValidateInput = 0,
    SaleItem = 1,
    Payment = 2,
    PrintText = 3,
    CashInOut = 4,
    CancelReceipt = 5,
    XReport = 6,
    ZReport = 7,
    OpenDrawer = 8,
    DuplicateReceipt = 9,
    Beep = 10,
    DisplayText = 11,
    PassThroughRaw = 12,
    NoOp = 13,
    Unsupported = 14,
};

// "Unknown" for any value outside 1..13.
std::string legacyCommandKindName(LegacyCommandKind kind);
std::string legacyCommandKindName(std::int32_t kind);
// "Unsupported" for any value outside 0..13.
std::string bridgeCommandTypeName(BridgeCommandType type);
std::string bridgeCommandTypeName(std::int32_t type);

struct BridgeCommand {
    LegacyCommandKind kind = LegacyCommandKind::Unknown;
    std::int32_t lineNumber = 0;
    std::string token;
    std::string rawLine;
    std::string rawPayload;
    std::string displayName;
    std::vector<PipelineIssue> issues;
    bool hasSaleItem = false;
    bool hasPayment = false;
    bool hasText = false;
    bool hasCashAmount = false;
    bool hasPayload = false;
    std::string item;
    std::string tax;
    std::string price;
    std::string qty;
    std::string paymentType;
    std::string paymentAmount;
    std::string text;
    std::string cashAmount;
    std::string payload;
};

struct DryRunStep {
    std::int32_t stepNumber = 0;
    BridgeCommandType type = BridgeCommandType::NoOp;
    std::int32_t lineNumber = 0;
    std::string token;
    std::string description;
    std::string action;
    std::vector<PipelineIssue> issues;

    void addIssue(PipelineIssueSeverity severity, std::string message);
    bool hasError() const;
};

struct DryRunExecutionPlan {
    std::vector<DryRunStep> steps;
    std::vector<PipelineIssue> issues;  // every step issue, in step order
    bool hasErrors = false;

    std::uint64_t errorCount() const;
    std::uint64_t warningCount() const;
};

struct DryRunStepResult {
    std::int32_t stepNumber = 0;
    BridgeCommandType type = BridgeCommandType::NoOp;
    bool ok = false;
    std::string message;
};

struct DryRunExecutionResult {
    std::vector<DryRunStepResult> stepResults;
    bool success = false;
    std::uint64_t failedStepCount = 0;
    std::uint64_t warningCount = 0;
};

// The text between double quotes when it holds a blank or a comma (inner
// quotes are not escaped), else unchanged.
std::string quoteParameterText(std::string_view text);
std::string formatLegacyParameters(const BridgeCommand& command);

std::vector<BridgeCommand> normalizeLegacyCommands(const std::vector<LegacyCommand>& commands);
DryRunExecutionPlan buildDryRunExecutionPlan(const std::vector<BridgeCommand>& commands);
DryRunExecutionResult runDryRun(const DryRunExecutionPlan& plan);
// "Success: yes|no", "Steps: n", "Warnings: n", "Errors: n" joined by LF.
std::string formatDryRunSummary(const DryRunExecutionResult& result);

}  // namespace zlv::core
