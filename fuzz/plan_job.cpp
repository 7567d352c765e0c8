// Job files are outside input, and the plan made from one is what the
// register is sent. This target reads any byte sequence as a job file (the
// reader's own chain: encoding detection, conversion, line parsing), plans it
// with settings the input may choose (a first line "@@password|operator|till|
// columns"; missing parts keep the built-in values, and a configuration the
// program refuses plans nothing) and checks what must hold for every plan: no
// crash, every message tied to a real job line, and a plan that may be
// executed never sets the register's clock, never carries a control
// character other than TAB in a payload it built from job text, keeps the
// order the register needs inside a fiscal receipt, and never prints the
// operator password in its script or report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/config/config_file.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_script.h"
#include "core/planning/sale_lines.h"
#include "core/util/money.h"

namespace {

using zlv::core::DatecsPlanStep;
using zlv::core::DatecsPlanStepKind;
using zlv::core::DatecsPrintPlan;
using zlv::core::RealJobMode;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool hasControlOtherThanTab(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) return true;
    }
    return false;
}

bool isBlank(std::string_view text) {
    for (const char c : text) {
        if (c != ' ') return false;
    }
    return true;
}

void checkMessages(const DatecsPrintPlan& plan, std::size_t lineCount) {
    check(plan.ok == plan.errors.empty());
    for (const auto& e : plan.errors) {
        check(!e.text.empty());
        check(e.lineIndex >= -1 && e.lineIndex < static_cast<std::int64_t>(lineCount));
    }
    for (const DatecsPlanStep& step : plan.steps) {
        check(step.sourceLineIndex >= -1 && step.sourceLineIndex < static_cast<std::int64_t>(lineCount));
    }
}

// The fiscal receipt inside an executable plan: at most one opening, before
// every fiscal step (only a drawer may come earlier);
// sales only before the first payment; nothing fiscal after the close or the
// cancel; every payment a digits code and a positive amount; every sale
// eight fields (nine with a folded discount) with a product name.
void checkReceiptOrder(const DatecsPrintPlan& plan) {
    bool opened = false;
    bool paying = false;
    bool ended = false;
    for (const DatecsPlanStep& step : plan.steps) {
        switch (step.commandCode) {
            case 48:
                check(!opened);
                opened = true;
                break;
            case 49: {
                check(opened && !paying && !ended);
                const auto fields = zlv::core::splitPayloadFields(step.payloadText);
                check(fields.size() == (step.secondarySourceLineIndex >= 0 ? 10u : 9u));
                check(fields.back().empty());
                check(!isBlank(fields[0]));
                break;
            }
            case 53: {
                check(opened && !ended);
                const auto fields = zlv::core::splitPayloadFields(step.payloadText);
                check(fields.size() == 3u && fields[2].empty());
                check(zlv::core::isDigitsOnly(fields[0]));
                const auto amount = zlv::core::parseCents(fields[1]);
                check(amount.has_value() && *amount > 0);
                paying = true;
                break;
            }
            case 51:
            case 54: check(opened && !ended); break;
            case 56:
                check(opened && paying && !ended);
                ended = true;
                break;
            case 60:
                check(!ended);
                ended = true;
                break;
            default: break;
        }
    }
    if (opened) check(ended);
}

void checkExecutablePlan(const DatecsPrintPlan& plan) {
    for (const DatecsPlanStep& step : plan.steps) {
        check(step.commandCode >= 1 && step.commandCode <= 255);
        check(step.commandCode != 61);
        check(step.stepKind != DatecsPlanStepKind::None);
        // Pass-through lines are sent as written: raw commands are their job.
        if (step.stepKind != DatecsPlanStepKind::PassThrough) check(!hasControlOtherThanTab(step.payloadText));
        switch (plan.jobMode) {
            case RealJobMode::CashOperation: check(step.commandCode == 70); break;
            case RealJobMode::Direct350: check(step.stepKind == DatecsPlanStepKind::PassThrough); break;
            case RealJobMode::Receipt: check(step.stepKind != DatecsPlanStepKind::PassThrough); break;
            default: check(false);
        }
    }
    if (plan.jobMode == RealJobMode::Receipt) checkReceiptOrder(plan);
}

// The opening the planner builds from the settings is shown as exactly its
// fields, the password as one "*" per character, whatever the password holds.
void checkOpeningLine(const DatecsPlanStep& step, const zlv::core::PrintPlanOptions& options) {
    std::size_t characters = 0;
    for (const unsigned char c : options.operatorPassword) {
        if ((c & 0xC0) != 0x80) ++characters;
    }
    check(zlv::core::renderPlanStepLine(step) == "48\t" + std::to_string(options.operatorNumber) + "\t" +
                                                     std::string(characters, '*') + "\t" +
                                                     std::to_string(options.tillNumber) + "\t");
}

// The operator password of every opening appears in neither text form.
void checkPrintedForms(const DatecsPrintPlan& plan, const zlv::core::PrintPlanOptions& options) {
    const std::string script = zlv::core::renderPlanScript(plan);
    const std::string report = zlv::core::formatPrintPlanReport(plan);
    check(plan.steps.empty() == script.empty());
    check(report.rfind("DATECS Direct print plan (offline only)\n", 0) == 0);
    for (const DatecsPlanStep& step : plan.steps) {
        if (step.commandCode != 48) continue;
        if (step.stepKind == DatecsPlanStepKind::OpenFiscalReceipt) checkOpeningLine(step, options);
        const std::string line = zlv::core::renderPlanStepLine(step);
        const auto fields = zlv::core::splitPayloadFields(line);
        if (fields.size() < 3) continue;  // the whole payload is replaced
        for (const char c : fields[2]) check(c == '*');
    }
}

// A decimal number of at most nine digits with an optional "-"; nothing for
// anything else.
bool smallNumber(std::string_view text, std::int32_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 9) return false;
    std::int32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// "@@password|operator|till|columns" on the first line sets those settings.
zlv::core::AppConfig configFromHeader(std::string_view& bytes) {
    zlv::core::AppConfig config;
    if (bytes.substr(0, 2) != "@@") return config;
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view header = bytes.substr(2, end - 2);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t bar = header.find('|');
        parts.push_back(header.substr(0, bar));
        if (bar == std::string_view::npos) break;
        header.remove_prefix(bar + 1);
    }
    config.datecsOperatorPassword = std::string(parts[0]);
    if (parts.size() > 1) smallNumber(parts[1], config.datecsOperatorNo);
    if (parts.size() > 2) smallNumber(parts[2], config.datecsTillNumber);
    if (parts.size() > 3) smallNumber(parts[3], config.printColumns);
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const zlv::core::AppConfig config = configFromHeader(bytes);
    // The program plans nothing with a configuration it refuses.
    if (!zlv::core::validateAppConfig(config).empty()) return 0;
    const zlv::core::PrintPlanOptions options = zlv::core::printPlanOptionsFromConfig(config);
    const std::string text = zlv::core::convertToUtf8(bytes, zlv::core::detectTextEncoding(bytes));
    std::vector<zlv::core::LegacyCommand> commands;
    check(zlv::core::parseLegacyCommands(text, commands).ok);

    const DatecsPrintPlan plan = zlv::core::planRealJob(commands, options);
    checkMessages(plan, commands.size());
    if (plan.ok) checkExecutablePlan(plan);
    checkPrintedForms(plan, options);

    // Planning is pure: the same job gives the same plan.
    const DatecsPrintPlan again = zlv::core::planRealJob(commands, options);
    check(again.ok == plan.ok && again.steps == plan.steps && again.errors == plan.errors);
    return 0;
}
