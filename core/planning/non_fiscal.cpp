/*
 * Plans the open, print and close steps of a non-fiscal receipt, and refuses the last-receipt
 * query. The receipt planner walks the commands once; two flags, opened and closed, decide what is
 * acceptable at each point. A refused line adds an error and the walk goes on, so one pass can
 * report several faults. Header and body texts share one helper that cuts the text, blanks its
 * control characters and adds the fixed trailing fields. The receipt plan is valid only if no
 * error was added on the way.
 */
#include "core/planning/non_fiscal.h"

#include "core/jobs/legacy_parameters.h"
#include "core/planning/service_commands.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"

namespace zlv::core {

namespace {

bool isBlank(std::string_view text) { return trimAsciiWhitespace(text).empty(); }

// These types get the "Fiscal command" message rather than the general refusal. Payment is not
// among them, because in a non-fiscal job it closes the receipt.
bool isFiscalType(LegacyCommandType type) {
    return type == LegacyCommandType::SaleItem || type == LegacyCommandType::DiscountOrSurcharge ||
           type == LegacyCommandType::FiscalText || type == LegacyCommandType::CancelReceipt;
}

// Messages carry the command's own lineNumber, while the index handed to addPlanError is its
// position in the vector; do not swap the two.
std::string atLine(const LegacyCommand& command) { return std::to_string(command.lineNumber); }

// The payload of one text line, cut to what the register takes.
std::string nonFiscalLine(DatecsPlanBuild& build, const LegacyCommand& command, std::string_view text,
                          const PrintPlanOptions& options) {
    const std::int32_t width = freeTextWidth(options.printColumns);
    // The width counts characters, but the test below may compare bytes, because kept is a prefix
    // of text and is shorter exactly when something was cut. Each field is cut separately, so one
    // N line can give several warnings.
    const std::string_view kept = freeTextPrefix(text, static_cast<std::size_t>(width));
    if (kept.size() < text.size()) {
        build.warnings.push_back("Line " + atLine(command) + ": non-fiscal text cut to " + std::to_string(width) +
                                 " characters, the most the register prints on the line");
    }
    // Blanking has to come before the payload is built: a TAB inside the text would start a new
    // field and shift the ones behind it. It replaces byte for byte, so the cut made above still
    // holds.
    return nonFiscalTextPayload(blankControlCharacters(kept));
}

}  // namespace

// Without text fields the whole text decides; with fields, a single non-blank one is enough to
// make the line a real text. An N line with the fields "" and "x" is therefore not empty, and its
// blank first field is planned as a line too.
bool isEmptyNonFiscalText(const LegacyCommand& command) {
    if (command.type != LegacyCommandType::NonFiscalText) return false;
    const LegacyCommandParameters params = parseLegacyParameters(command);
    if (params.textFields.empty()) return isBlank(params.text);
    for (const std::string_view field : params.textFields) {
        if (!isBlank(field)) return false;
    }
    return true;
}

std::string nonFiscalTextPayload(std::string_view text) {
    std::string payload(text);
    // The first TAB ends the text and the next five end the empty fields. "AB" becomes AB, six
    // TABs, 0 and a TAB, ten bytes in all. The text must already be free of TABs, as nothing is
    // checked here.
    payload += "\t\t\t\t\t\t0\t";
    return payload;
}

// Steps added before or after a refused line stay in the build, so having steps says nothing about
// success; valid does.
DatecsPlanBuild planNonFiscalReceiptJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options) {
    DatecsPlanBuild build;
    bool opened = false;
    bool closed = false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& command = commands[i];
        const auto index = static_cast<std::int32_t>(i);
        // This test and the next run before the parameters are parsed, so a line refused here
        // reports one error and none of its parameter issues.
        if (isFiscalType(command.type)) {
            addPlanError(build, "Fiscal command cannot appear in a non-fiscal job at line " + atLine(command), index);
            continue;
        }
        if (isServiceCommandType(command.type)) {
            addPlanError(build, "Unsupported command in non-fiscal job at line " + atLine(command), index);
            continue;
        }
        const LegacyCommandParameters params = parseLegacyParameters(command);
        // Recorded before the switch, so the issues are kept even when the switch refuses the
        // line.
        addParameterIssues(build, params.issues, index);
        switch (command.type) {
            case LegacyCommandType::Payment:
                // opened stays true after the close, so closed needs its own test: a second T is
                // told that the receipt is already closed, not that it was never opened.
                if (!opened) {
                    addPlanError(build, "Non-fiscal close without open at line " + atLine(command), index);
                } else if (closed) {
                    addPlanError(build, "Non-fiscal receipt already closed at line " + atLine(command), index);
                } else {
                    build.steps.emplace_back(device::datecs::kCmdCloseNonFiscalReceipt, std::string(), "T", index,
                                             DatecsPlanStepKind::CloseNonFiscal, "Close non-fiscal receipt");
                    closed = true;
                }
                break;
            case LegacyCommandType::OpenNonFiscal: {
                // opened is never reset, so a job holds one receipt at most: in the order Y, N, T,
                // Y the last Y is refused.
                if (opened) {
                    addPlanError(build, "Non-fiscal receipt already open at line " + atLine(command), index);
                    break;
                }
                build.steps.emplace_back(device::datecs::kCmdOpenNonFiscalReceipt, std::string(), "Y", index,
                                         DatecsPlanStepKind::OpenNonFiscal, "Open non-fiscal receipt");
                opened = true;
                // Despite its name, the field here takes the line that opens the non-fiscal
                // receipt; -1 means that nothing has been recorded yet.
                if (build.firstFiscalLineIndex == -1) build.firstFiscalLineIndex = index;
                const std::string_view header = params.text;
                // Text on the Y line is printed as the first line of the receipt. Its step carries
                // the same token and index as the open step, so both lead back to one job line. A
                // blank header adds no step.
                if (!isBlank(header)) {
                    build.steps.emplace_back(device::datecs::kCmdPrintNonFiscalText,
                                             nonFiscalLine(build, command, header, options), "Y", index,
                                             DatecsPlanStepKind::NonFiscalText, "Non-fiscal header text");
                }
                break;
            }
            case LegacyCommandType::NonFiscalText: {
                // Tested before the receipt's state, so an empty N is reported as a query even
                // when the receipt is not open or already closed.
                if (isEmptyNonFiscalText(command)) {
                    addPlanError(build,
                                 "Empty N is a last-receipt query and cannot mix with other job commands at line " +
                                     atLine(command),
                                 index);
                    break;
                }
                if (!opened) {
                    addPlanError(build, "Non-fiscal text requires Y (open) first at line " + atLine(command), index);
                    break;
                }
                if (closed) {
                    addPlanError(build, "Non-fiscal text after close at line " + atLine(command), index);
                    break;
                }
                std::vector<std::string> fields(params.textFields.begin(), params.textFields.end());
                if (fields.empty()) {
                    fields.push_back(!params.text.empty() ? std::string(params.text)
                                                          : trimAsciiWhitespace(command.rawPayload()));
                }
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    build.steps.emplace_back(
                        42, nonFiscalLine(build, command, fields[f], options), "N", index,
                        DatecsPlanStepKind::NonFiscalText,
                        f == 0 ? std::string("Non-fiscal text") : "Non-fiscal text line " + std::to_string(f + 1));
                }
                break;
            }
            default:
                addPlanError(build,
                             "Unsupported command in non-fiscal job at line " + atLine(command) + ": " +
                                 commandTokenText(command.token),
                             index);
                break;
        }
    }
    // Errors of the whole job, hence -1. An empty command list ends up here as well, and a job
    // that was never opened is not also told that its close is missing.
    if (!opened) {
        addPlanError(build, "Non-fiscal job requires Y to open the receipt", -1);
    } else if (!closed) {
        addPlanError(build, "Non-fiscal receipt must end with close (T)", -1);
    }
    build.valid = build.errors.empty();
    return build;
}

// No input makes this plan valid and no step is ever added; the commands only decide which
// messages are given.
DatecsPlanBuild planLastReceiptQueryJob(const std::vector<LegacyCommand>& commands) {
    static const std::string kQuery =
        "Empty N is a last-receipt query; DATECS command is not assigned (Protocol Findings section 24)";
    DatecsPlanBuild build;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& command = commands[i];
        const auto index = static_cast<std::int32_t>(i);
        if (isEmptyNonFiscalText(command)) {
            addPlanError(build, kQuery, index);
        } else {
            addPlanError(build,
                         "Unsupported command in last-receipt query job at line " + atLine(command) + ": " +
                             commandTokenText(command.token),
                         index);
        }
    }
    // The loop adds nothing for an empty list, and without this line the plan would be refused
    // with no reason given.
    if (commands.empty()) addPlanError(build, kQuery, -1);
    build.valid = false;
    return build;
}

}  // namespace zlv::core
