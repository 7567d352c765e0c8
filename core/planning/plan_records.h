#pragma once
// The records that carry a planned job: the DATECS commands in the order they
// are sent, each tied back to the job line it came from, and the warnings and
// errors found while planning. Planners fill a DatecsPlanBuild and hand out a
// DatecsPrintPlan; both are plain values.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/jobs/legacy_parameters.h"

namespace zlv::core {

// The kind of job a plan carries.
enum class RealJobMode : std::int32_t { Receipt = 0, CashOperation = 1, Direct350 = 2, Invalid = 3 };

// "Receipt", "CashOperation", "Direct350", "Invalid" (also for any other value).
std::string realJobModeName(RealJobMode mode);

// What one planned step does. The plan executor tests ReceiptCopy,
// AdvertisingText and AdvertisingQr itself.
enum class DatecsPlanStepKind : std::int32_t {
    None = 0,
    OpenFiscalReceipt = 1,    // 48
    FiscalText = 2,           // 54
    Sale = 3,                 // 49
    Payment = 4,              // 53
    CloseFiscalReceipt = 5,   // 56
    CancelFiscalReceipt = 6,  // 60
    Subtotal = 7,             // 51
    SubtotalDiscount = 8,     // 51
    CashIn = 9,               // 70
    CashOut = 10,             // 70
    PassThrough = 11,         // any code of a "350" line
    OpenNonFiscal = 12,       // 38
    CloseNonFiscal = 13,      // 39
    NonFiscalText = 14,       // 42
    OpenDrawer = 15,          // 106
    PlaySound = 16,           // 80
    ExternalDisplay = 17,     // 33, 47, 35
    XReport = 18,             // 69
    ZReport = 19,             // 69
    ReceiptCopy = 20,         // 76, 125
    AdvertisingText = 21,     // 54
    AdvertisingQr = 22,       // 84
};

// One planned DATECS command.
struct DatecsPlanStep {
    std::int32_t commandCode = 0;
    // The request's data: TAB-terminated fields, encoded by the frame builder.
    std::string payloadText;
    // The job line's letter ("S", "T", ...) or token; empty for a step that
    // serves the whole receipt.
    std::string sourceLegacyCommand;
    // Position of that line in the parsed job, from 0; -1 when none.
    std::int32_t sourceLineIndex = -1;
    // A short label for reports and logs; never sent.
    std::string notes;
    DatecsPlanStepKind stepKind = DatecsPlanStepKind::None;
    // A second job line folded into this step (an item discount in its sale).
    std::int32_t secondarySourceLineIndex = -1;
    std::string secondarySourceLegacyCommand;

    DatecsPlanStep() = default;
    DatecsPlanStep(std::int32_t code, std::string payload, std::string source, std::int32_t lineIndex,
                   DatecsPlanStepKind kind, std::string stepNotes)
        : commandCode(code),
          payloadText(std::move(payload)),
          sourceLegacyCommand(std::move(source)),
          sourceLineIndex(lineIndex),
          notes(std::move(stepNotes)),
          stepKind(kind) {}

    bool operator==(const DatecsPlanStep&) const = default;
};

// One error of a plan. lineIndex is the job line index (-1: the whole job);
// texts that say "at line N" cite the file's line number instead.
struct PlanMessage {
    std::string text;
    std::int32_t lineIndex = -1;

    bool operator==(const PlanMessage&) const = default;
};

// A planner's working record.
struct DatecsPlanBuild {
    bool valid = false;
    std::vector<std::string> warnings;
    std::vector<PlanMessage> errors;
    std::vector<DatecsPlanStep> steps;
    std::int32_t firstFiscalLineIndex = -1;
    std::string firstPaymentCode;
    bool multiplePayments = false;
};

// The plan that leaves the planners. A plan that is not ok is never executed.
struct DatecsPrintPlan {
    bool ok = false;
    RealJobMode jobMode = RealJobMode::Receipt;
    std::vector<std::string> warnings;
    std::vector<PlanMessage> errors;
    std::vector<DatecsPlanStep> steps;
    std::string firstPaymentCode;
    bool multiplePayments = false;
};

// ok from valid; warnings, errors, steps, firstPaymentCode and
// multiplePayments copied; jobMode stays Receipt.
DatecsPrintPlan toDatecsPrintPlan(const DatecsPlanBuild& build);
// The same, taking the build's texts and steps over instead of copying them.
DatecsPrintPlan toDatecsPrintPlan(DatecsPlanBuild&& build);
// Appends one error; valid is left alone.
void addPlanError(DatecsPlanBuild& build, std::string text, std::int32_t lineIndex);
// Each parameter issue of a job line as "Line " + its lineNumber + ": " +
// its text: an error with the line's index when its severity is Error, a
// warning otherwise. true when any of them was an error.
bool addParameterIssues(DatecsPlanBuild& build, const std::vector<LegacyParameterIssue>& issues,
                        std::int32_t lineIndex);
// The error texts in order, without their line indexes.
std::vector<std::string> planErrorTexts(const std::vector<PlanMessage>& errors);
// Not empty and only the digits 0 to 9.
bool isDigitsOnly(std::string_view text);
// 33, 35, 47 (customer display), 80 (sound), 106 (cash drawer).
bool isDrawerBeepOrDisplayCommand(std::int32_t commandCode);

}  // namespace zlv::core
