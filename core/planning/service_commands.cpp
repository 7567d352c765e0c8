/*
 * Turns service commands (reports, display texts, drawer, beep, duplicate) into register steps
 * appended to a plan. One switch maps a single command to its steps, and the planner for a job of
 * service commands runs it over each line after checking the type. Steps keep the order of the
 * commands, and one command may add more than one step. A duplicate also depends on the steps
 * already in the plan, so commands must be planned in sequence into the same build.
 */
#include "core/planning/service_commands.h"

#include "core/config/register_limits.h"
#include "core/jobs/legacy_parameters.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"

namespace zlv::core {

namespace {

bool isBlank(std::string_view text) { return trimAsciiWhitespace(text).empty(); }

// Takes the upper and lower line from the first two text fields, or the whole text as the upper
// line when there are no fields. Further fields are ignored.
void planDisplay(DatecsPlanBuild& build, const LegacyCommand& command, std::int32_t lineIndex) {
    const LegacyCommandParameters params = parseLegacyParameters(command);
    std::string upper;
    std::string lower;
    if (params.textFields.empty()) {
        upper = params.text;
    } else {
        upper = params.textFields[0];
        if (params.textFields.size() >= 2) lower = params.textFields[1];
    }
    // Display text comes from the job file: a control character in it would
    // end or shift the payload field.
    upper = blankControlCharacters(upper);
    lower = blankControlCharacters(lower);
    // Tested after the control characters are blanked, so a text made only of them also clears the
    // display.
    if (isBlank(upper) && isBlank(lower)) {
        build.steps.emplace_back(device::datecs::kCmdClearExternalDisplay, std::string(), "W", lineIndex,
                                 DatecsPlanStepKind::ExternalDisplay, "Clear external display");
        return;
    }
    // Each line is sent only when it has visible text, so a command with a lower line alone gives
    // one step and sends nothing for the upper line.
    if (!isBlank(upper)) {
        build.steps.emplace_back(device::datecs::kCmdDisplayUpperLine, displayLinePayload(upper), "W", lineIndex,
                                 DatecsPlanStepKind::ExternalDisplay, "Display upper line");
    }
    if (!isBlank(lower)) {
        build.steps.emplace_back(device::datecs::kCmdDisplayLowerLine, displayLinePayload(lower), "W", lineIndex,
                                 DatecsPlanStepKind::ExternalDisplay, "Display second line");
    }
}

// The two default numbers stay in force unless the command supplies a usable pair.
void planBeep(DatecsPlanBuild& build, const LegacyCommand& command, std::int32_t lineIndex) {
    std::string first = "250";
    std::string second = "1150";
    const std::vector<std::string_view> fields = splitLegacyFields(command.rawPayload(), LegacyCommandType::Beep);
    if (fields.size() >= 2) {
        const std::string a = trimAsciiWhitespace(fields[0]);
        const std::string b = trimAsciiWhitespace(fields[1]);
        // Both values are replaced together or not at all: with "300" and "abc" the defaults
        // remain for both, so a given number is never mixed with a default one.
        if (isDigitsOnly(a) && isDigitsOnly(b)) {
            first = a;
            second = b;
        }
    }
    build.steps.emplace_back(device::datecs::kCmdPlaySound, first + "\t" + second + "\t", "B", lineIndex,
                             DatecsPlanStepKind::PlaySound, "Play sound");
}

}  // namespace

// Must list the same types as the switch in planPostCloseCommand. planStandaloneCommandJob ignores
// that function's result, so a type accepted only here would vanish from the plan without an
// error.
bool isServiceCommandType(LegacyCommandType type) {
    switch (type) {
        case LegacyCommandType::XReport:
        case LegacyCommandType::ZReport:
        case LegacyCommandType::Display:
        case LegacyCommandType::OpenDrawer:
        case LegacyCommandType::Beep:
        case LegacyCommandType::Duplicate: return true;
        default: return false;
    }
}

// Returns false, with nothing added to the build, for a type it does not plan; the caller decides
// whether that is an error.
bool planPostCloseCommand(DatecsPlanBuild& build, const LegacyCommand& command, std::int32_t lineIndex,
                          const PrintPlanOptions& options) {
    switch (command.type) {
        case LegacyCommandType::XReport:
            // Both reports use the same register command, and the letter in the payload selects
            // which one is printed. A mix-up here would run a Z report in place of an X report.
            build.steps.emplace_back(device::datecs::kCmdXZReport, "X\t", command.token, lineIndex,
                                     DatecsPlanStepKind::XReport, "X report");
            return true;
        case LegacyCommandType::ZReport:
            build.steps.emplace_back(device::datecs::kCmdXZReport, "Z\t", command.token, lineIndex,
                                     DatecsPlanStepKind::ZReport, "Z report");
            return true;
        case LegacyCommandType::Display: planDisplay(build, command, lineIndex); return true;
        case LegacyCommandType::OpenDrawer:
            build.steps.emplace_back(device::datecs::kCmdOpenDrawer,
                                     device::datecs::buildOpenDrawerPayload(options.drawerImpulseMs), "O", lineIndex,
                                     DatecsPlanStepKind::OpenDrawer, "Open cash drawer");
            return true;
        case LegacyCommandType::Beep: planBeep(build, command, lineIndex); return true;
        case LegacyCommandType::Duplicate:
            // Without a receipt in this plan, the numbers of the last one must first be read from
            // the register, so the status step goes in ahead of the copy. A job of service
            // commands opens and closes no receipt, so each duplicate there adds two steps.
            if (!planHasFiscalReceiptStep(build)) {
                build.steps.emplace_back(device::datecs::kCmdReceiptStatus, std::string(), "D", lineIndex,
                                         DatecsPlanStepKind::ReceiptCopy, "Read last receipt numbers for duplicate");
            }
            build.steps.emplace_back(device::datecs::kCmdPrintDocumentFromEj, std::string(), "D", lineIndex,
                                     DatecsPlanStepKind::ReceiptCopy, "Print fiscal document from EJ (option 3)");
            return true;
        default: return false;
    }
}

// Either an open or a close step is enough. Only steps already appended are seen, so the answer
// can change as the plan grows.
bool planHasFiscalReceiptStep(const DatecsPlanBuild& build) {
    for (const DatecsPlanStep& step : build.steps) {
        if (step.commandCode == device::datecs::kCmdOpenFiscalReceipt ||
            step.commandCode == device::datecs::kCmdCloseFiscalReceipt)
            return true;
    }
    return false;
}

std::string displayLinePayload(std::string_view text) {
    // The display shows 20 characters of the register's code page, one byte
    // each there whatever their length in UTF-8: cut after the 20th
    // character, never inside one.
    std::size_t cut = text.size();
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx; skipping them
        // counts each character once, at its first byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Tested before counting, so the cut falls on the first byte of the first character too
        // many. With 25 two-byte letters and a limit of 20, that is byte 40, and 20 whole letters
        // remain.
        if (characters == register_limits::kDisplayLineMaxLength) {
            cut = i;
            break;
        }
        ++characters;
    }
    std::string out(text.substr(0, cut));
    out += '\t';
    return out;
}

// Plans each command by its position in the list, which becomes the index of its steps and errors;
// the message text carries the job's own line number instead.
DatecsPlanBuild planStandaloneCommandJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options) {
    DatecsPlanBuild build;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& command = commands[i];
        const auto index = static_cast<std::int32_t>(i);
        if (!isServiceCommandType(command.type)) {
            addPlanError(build,
                         "Unsupported command in standalone parity job at line " + std::to_string(command.lineNumber) +
                             ": " + command.token,
                         index);
            // Carries on after an unsupported command so that every such line is reported. Steps
            // from the other lines stay in the build, so a caller must look at valid and not at
            // the steps alone.
            continue;
        }
        planPostCloseCommand(build, command, index, options);
    }
    // An empty job has no errors but also no steps, and is therefore not valid.
    build.valid = build.errors.empty() && !build.steps.empty();
    return build;
}

}  // namespace zlv::core
