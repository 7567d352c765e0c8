/*
 * Turns each 350 line into one plan step with the command code and data that the line names. The
 * payload parser replaces the TAB marks, splits the text at the first semicolon and leaves the
 * verdict on the code to the code parser. The planner turns their messages into errors at the
 * line's index and supplies data for a drawer command that came without any. A refused line does
 * not stop the lines after it, but a single error makes the whole plan invalid.
 */
#include "core/planning/pass_through.h"

#include <charconv>

#include "device/datecs/command_catalog.h"

namespace zlv::core {

namespace {

constexpr std::string_view kMustStartWithCode = "350 payload must start with target DATECS command code";
constexpr std::string_view kMustBeNumeric = "350 target DATECS command code must be numeric";
// Setting the register's clock.
constexpr std::int32_t kSetClockCommand = 61;

bool isBlankData(std::string_view data) {
    for (const char c : data) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

}  // namespace

bool parseDirect350TargetCode(std::string_view code, Direct350Payload& payload, std::vector<std::string>& messages) {
    if (code.empty()) {
        messages.emplace_back(kMustStartWithCode);
        return false;
    }
    // Refuses signs and blanks before the conversion, since from_chars would accept a minus.
    for (const char c : code) {
        if (c < '0' || c > '9') {
            messages.emplace_back(kMustStartWithCode);
            return false;
        }
    }
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    // Only digits get this far, so a failure means that the number does not fit 32 bits, as with
    // 99999999999.
    if (ec != std::errc{} || ptr != code.data() + code.size()) {
        messages.emplace_back(kMustBeNumeric);
        return false;
    }
    if (value < 1 || value > 255) {
        messages.emplace_back("350 target DATECS command code must be 1..255");
        return false;
    }
    // Compares the value and not the text, so "061" is refused as well.
    if (value == kSetClockCommand) {
        messages.emplace_back("350 target DATECS command code 61 is not allowed");
        return false;
    }
    payload.targetCode = value;
    return true;
}

bool parseDirect350Payload(std::string_view rawPayload, Direct350Payload& payload, std::vector<std::string>& messages) {
    std::string text;
    text.reserve(rawPayload.size());
    for (std::size_t i = 0; i < rawPayload.size();) {
        // Near the end of the payload compare sees fewer than five characters and reports a
        // difference, so it does not read past the end. The mark is matched in capitals only.
        if (rawPayload.compare(i, 5, "[TAB]") == 0) {
            text += '\t';
            i += 5;
        } else {
            text += rawPayload[i++];
        }
    }
    while (!text.empty() && (text.back() == ';' || text.back() == '\r' || text.back() == '\n')) text.pop_back();

    // "42;A[TAB]B;" followed by CR LF has become "42;A", a TAB and "B" by now, which gives code 42
    // and the rest as data. Later semicolons stay in the data. "42;" has already lost its
    // semicolon and takes the branch without data.
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string::npos) {
        payload.data.clear();
        return parseDirect350TargetCode(text, payload, messages);
    }
    // Collected apart so that the wording can change: "ab" alone is told that it must start with a
    // code, while "ab;x" or ";x" is told that the code must be numeric.
    std::vector<std::string> codeMessages;
    if (parseDirect350TargetCode(std::string_view(text).substr(0, semicolon), payload, codeMessages)) {
        payload.data = text.substr(semicolon + 1);
        return true;
    }
    for (std::string& m : codeMessages) {
        messages.push_back(m == kMustStartWithCode ? std::string(kMustBeNumeric) : std::move(m));
    }
    return false;
}

DatecsPlanBuild planDirect350Job(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options) {
    DatecsPlanBuild build;
    if (!options.enableCommand350) {
        addPlanError(build, "Command 350 is disabled in settings", -1);
        return build;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& command = commands[i];
        const auto index = static_cast<std::int32_t>(i);
        if (command.type != LegacyCommandType::PassThrough350) {
            addPlanError(build, "Direct350 job contains non-350 command: " + command.token, index);
            continue;
        }
        Direct350Payload payload;
        std::vector<std::string> messages;
        if (!parseDirect350Payload(command.rawPayload(), payload, messages)) {
            // A refusal without a message would leave no error, and the job could then be planned
            // with this line silently missing.
            if (messages.empty()) messages.emplace_back("350 payload is invalid");
            for (std::string& m : messages) addPlanError(build, std::move(m), index);
            continue;
        }
        // Only a drawer command without data gets the configured impulse; data written on the line
        // is kept.
        if (payload.targetCode == device::datecs::kCmdOpenDrawer && isBlankData(payload.data)) {
            payload.data = device::datecs::buildOpenDrawerPayload(options.drawerImpulseMs);
        }
        build.steps.emplace_back(payload.targetCode, std::move(payload.data), "350", index,
                                 DatecsPlanStepKind::PassThrough,
                                 "350 pass-through command " + std::to_string(payload.targetCode));
    }
    // An empty command list gives neither errors nor steps, so the second test keeps it from
    // passing as valid.
    build.valid = build.errors.empty() && !build.steps.empty();
    return build;
}

}  // namespace zlv::core
