// Job files are outside input, and the plan made from one is what the
// register is sent. This target reads any byte sequence as a job file (the
// reader's own chain: encoding detection, conversion, line parsing), plans it
// with the built-in settings and checks what must hold for every plan: no
// crash, every message tied to a real job line, and a plan that may be
// executed never sets the register's clock, never carries a control
// character other than TAB in a payload it built from job text, keeps the
// order the register needs inside a fiscal receipt, and never prints the
// operator password in its script or report.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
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
            case 54:
                check(opened && !ended);
                break;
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

// The operator password of every opening appears in neither text form.
void checkPrintedForms(const DatecsPrintPlan& plan) {
    const std::string script = zlv::core::renderPlanScript(plan);
    const std::string report = zlv::core::formatPrintPlanReport(plan);
    check(plan.steps.empty() == script.empty());
    check(report.rfind("DATECS Direct print plan (offline only)\n", 0) == 0);
    for (const DatecsPlanStep& step : plan.steps) {
        if (step.commandCode != 48) continue;
        const std::string line = zlv::core::renderPlanStepLine(step);
        const auto fields = zlv::core::splitPayloadFields(line);
        if (fields.size() < 3) continue;  // the whole payload is replaced
        for (const char c : fields[2]) check(c == '*');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const zlv::core::PrintPlanOptions options = zlv::core::printPlanOptionsFromConfig(zlv::core::AppConfig{});
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = zlv::core::convertToUtf8(bytes, zlv::core::detectTextEncoding(bytes));
    std::vector<zlv::core::LegacyCommand> commands;
    check(zlv::core::parseLegacyCommands(text, commands).ok);

    const DatecsPrintPlan plan = zlv::core::planRealJob(commands, options);
    checkMessages(plan, commands.size());
    if (plan.ok) checkExecutablePlan(plan);
    checkPrintedForms(plan);

    // Planning is pure: the same job gives the same plan.
    const DatecsPrintPlan again = zlv::core::planRealJob(commands, options);
    check(again.ok == plan.ok && again.steps == plan.steps && again.errors == plan.errors);
    return 0;
}
