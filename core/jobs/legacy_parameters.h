#pragma once
// The meaning of a legacy command's fields: name, price, quantity,
// department and tax group of a sale item; type and amount of a payment;
// operation and amount of a cash movement; code and value of a discount or
// surcharge; the text of text-like commands; the payload of a pass-through
// command. Only the form of the fields is checked; every finding becomes an
// issue tied to the command's line. Amounts and quantities stay texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobs/legacy_command.h"

namespace zlv::core {

// How bad an issue found in a job line is.
enum class PipelineIssueSeverity : std::int32_t { Warning = 0, Error = 1 };

struct LegacyParameterIssue {
    int lineNumber = 0;
    std::string token;
    PipelineIssueSeverity severity = PipelineIssueSeverity::Warning;
    std::string message;

    bool operator==(const LegacyParameterIssue&) const = default;
};

// The record's texts are views into the command's rawPayload and token, so
// that reading a line's fields copies nothing: a record lives no longer than
// the command it was read from, and that command is left unchanged
// meanwhile. A temporary command is refused for this reason.
struct LegacySaleParameters {
    std::string_view name;  // unit marker included
    std::optional<std::string_view> taxGroup;
    std::string_view price;
    std::string_view quantity;
    std::optional<int> department;
    bool departmentGiven = false;
    std::optional<std::string_view> fifthField;
};

struct LegacyCommandParameters {
    LegacyCommandType type = LegacyCommandType::Unknown;
    int lineNumber = 0;
    std::string_view token;
    bool hasSale = false;
    bool hasPayment = false;
    bool hasText = false;
    bool hasCash = false;
    bool hasDiscount = false;
    bool hasPassThrough = false;
    LegacySaleParameters sale;
    std::string_view paymentType;
    std::string_view paymentAmount;
    std::string_view text;
    std::vector<std::string_view> textFields;
    std::string_view cashOperation;
    std::string_view cashAmount;
    std::string_view discountCode;
    std::string_view discountValue;
    std::string_view passThroughPayload;
    std::vector<std::string_view> passThroughFields;
    // Owned texts: an issue may outlive the command.
    std::vector<LegacyParameterIssue> issues;

    void addIssue(PipelineIssueSeverity severity, std::string message);
};

LegacyCommandParameters parseLegacyParameters(const LegacyCommand& command);
LegacyCommandParameters parseLegacyParameters(const LegacyCommand&& command) = delete;

// The field splitting of the parameters (the planner calls it too), as
// views into payload.
std::vector<std::string_view> splitLegacyFields(std::string_view payload, LegacyCommandType type);

// Trimmed, exactly one character A..G in either case.
bool isTaxGroupLetter(std::string_view text);
// Trimmed, digits only, value 0..99 (leading zeros allowed).
bool parseDepartmentNumber(std::string_view text, int& value);
// Trimmed: optional "-", digits, at most one "." with one or two digits after.
bool isPriceText(std::string_view text);
// Cut at every separator, pieces trimmed, empty pieces kept; views into text.
std::vector<std::string_view> splitOnCharacter(std::string_view text, char separator);

// A 350 line's payload ("<command>;<data>", TABs written as TAB or "[TAB]")
// as reports may show it: a command 48 has its data passed through
// redactCommandPayload, in the payload's own TAB spelling; anything else is
// returned unchanged.
std::string shownPassThroughPayload(std::string_view payload);

}  // namespace zlv::core
