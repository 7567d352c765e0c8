// Job files are outside input: any byte sequence must give a parse result or
// a clear error, never a crash or a hang. This target feeds the bytes
// through the whole offline chain (encoding detection, conversion, line
// parsing, parameters, units, normaliser, dry-run plan, result bodies) and,
// separately, straight into the parameter parser under every command type.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/dry_run.h"
#include "core/jobs/legacy_command.h"
#include "core/jobs/legacy_parameters.h"
#include "core/jobs/result_files.h"
#include "core/jobs/units.h"

namespace {

// A false condition traps and ends the process, so the fuzzer reports the input as a crash; unlike
// assert, this still works when NDEBUG is defined.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

void fuzzParameters(std::string_view bytes) {
    if (bytes.empty()) return;
    // The remainder keeps the cast within 0 to 18: a first byte of 83 gives 83 - 76 = 7. The byte
    // goes through unsigned char because a negative char would give a negative remainder.
    const auto type = static_cast<zlv::core::LegacyCommandType>(static_cast<unsigned char>(bytes[0]) % 19);
    zlv::core::LegacyCommand command;
    command.type = type;
    command.token = "S";
    // The type byte is left out of the payload, so a one-byte input tests that type with an empty
    // payload.
    command.setRawPayload(bytes.substr(1));
    command.lineNumber = 1;
    const zlv::core::LegacyCommandParameters p = zlv::core::parseLegacyParameters(command);
    for (const auto& issue : p.issues)
        check(issue.severity == zlv::core::PipelineIssueSeverity::Warning ||
              issue.severity == zlv::core::PipelineIssueSeverity::Error);
    (void)zlv::core::splitLegacyFields(command.rawPayload(), type);
    int department = 0;
    if (zlv::core::parseDepartmentNumber(command.rawPayload(), department)) check(department >= 0 && department <= 99);
    (void)zlv::core::isPriceText(command.rawPayload());
}

void fuzzJobText(std::string_view bytes) {
    const zlv::core::TextEncoding encoding = zlv::core::detectTextEncoding(bytes);
    const std::string text = zlv::core::convertToUtf8(bytes, encoding);
    std::vector<zlv::core::LegacyCommand> commands;
    check(zlv::core::parseLegacyCommands(text, commands).ok != 0);

    zlv::core::UnitSettings units;
    for (int mode = 0; mode < 3; ++mode) {
        units.mode = static_cast<zlv::core::UnitMode>(mode);
        // The three passes pair modes 0, 1 and 2 with maximum lengths 1, 2 and 3; the last also
        // uses a Cyrillic default of two letters in four bytes. The default is never empty, which
        // the finalUnit check below relies on.
        units.maxLength = mode + 1;
        units.defaultUnit = mode == 2 ? "\xD1\x88\xD1\x82" : "pcs";
        for (const auto& c : commands) {
            const auto p = zlv::core::parseLegacyParameters(c);
            if (!p.hasSale) continue;
            const auto u = zlv::core::parseItemUnit(p.sale.name, units);
            check(!u.finalUnit.empty());
            check(u.warnings.size() <= 1);
        }
    }

    const auto bridge = zlv::core::normalizeLegacyCommands(commands);
    // Bridge entries, plan steps and step results must match one to one, because the codes
    // gathered from the results are later passed alongside the original commands.
    check(bridge.size() == commands.size());
    const auto plan = zlv::core::buildDryRunExecutionPlan(bridge);
    check(plan.steps.size() == bridge.size());
    // An issue that is neither error nor warning, or is counted as both, would break this sum.
    check(plan.errorCount() + plan.warningCount() == plan.issues.size());
    const auto result = zlv::core::runDryRun(plan);
    check(result.stepResults.size() == plan.steps.size());
    (void)zlv::core::formatDryRunSummary(result);

    std::vector<std::optional<int>> codes;
    // Every entry holds a value, 0 or 1, so an absent code is not exercised here.
    for (const auto& r : result.stepResults) codes.emplace_back(r.ok ? 0 : 1);
    const std::string body = zlv::core::buildLegacyOutBody(commands, "00000000", 1, codes);
    check(body.empty() || body.back() == ';');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The job text is converted to UTF-8 before parsing, while fuzzParameters gets the same bytes
    // unconverted.
    fuzzJobText(bytes);
    fuzzParameters(bytes);
    return 0;
}
