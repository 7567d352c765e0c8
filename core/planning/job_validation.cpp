/*
 * Decides whether a job may run, by checking its paths, the connection settings and the numbering,
 * and then by planning it. The path checks come first, and a failure there returns at once with a
 * single error. Everything after them appends to the same error list, so one call can report
 * several faults together. The plan built here is thrown away; only its warnings and error texts
 * reach the result.
 */
#include "core/planning/job_validation.h"

#include <filesystem>
#include <optional>

#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/path_kind.h"

namespace zlv::core {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The TCP host rule of the register link: a dotted IPv4 address of four
// groups of one to three digits, each below 256; host names are refused.
std::optional<std::string> tcpHostError(std::string_view host) {
    const std::string t = trimAsciiWhitespace(host);
    if (t.empty()) return std::string("tcp host is empty");
    // An inner blank would also fail the group scan below; this loop only gives it the "malformed"
    // message instead.
    for (const char c : t) {
        if (isSpace(c)) return std::string("tcp host is malformed");
    }
    int groups = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        // Up to four digits are read so that a group that is too long is seen as such: "0001"
        // gives digits 4 and is refused although its value is 1. The bound also keeps value at
        // 9999 or less, so it cannot overflow.
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 4) {
            value = value * 10 + (t[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::string("tcp host is not an IPv4 address");
        ++groups;
        // The text may end only straight after a group. "1.2.3." comes round again with no digits
        // left and is refused above, "1.2.3.4." fails on the dot after the fourth group, and
        // "1.2.3" leaves the loop with groups at 3.
        if (i == t.size()) break;
        if (t[i] != '.' || groups == 4) return std::string("tcp host is not an IPv4 address");
        ++i;
    }
    if (groups != 4) return std::string("tcp host is not an IPv4 address");
    return std::nullopt;
}

bool isEightDigits(std::string_view text) {
    if (text.size() != 8) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// Appends to errors and never clears it, so a caller can collect other findings in the same list.
// Only the fields of the chosen link are checked: an empty comPort does not matter while the
// connection is TCP.
void validateDatecsConnectionSettings(const AppConfig& config, std::vector<std::string>& errors) {
    if (config.deviceManufacturer != "DATECS") errors.emplace_back("deviceManufacturer must be DATECS");
    if (config.connectionType == ConnectionKind::TCP) {
        if (const auto e = tcpHostError(config.tcpHost)) errors.push_back(*e);
        if (config.tcpPort < 1 || config.tcpPort > 65535) errors.emplace_back("tcpPort must be between 1 and 65535");
    } else if (config.connectionType == ConnectionKind::COM) {
        if (config.comPort.empty()) errors.emplace_back("comPort must not be empty");
        if (config.baudRate <= 0) errors.emplace_back("baudRate must be positive");
    } else {
        errors.emplace_back("connectionType must be COM or TCP");
    }
}

RealJobInputValidation validateRealJobInput(const std::vector<LegacyCommand>& commands, std::string_view inputPath,
                                            std::string_view outputPath, const AppConfig& config) {
    RealJobInputValidation v;
    if (inputPath.empty() || !platform::pathExists(utf8ToPath(inputPath))) {
        v.errors.push_back("input file does not exist: " + std::string(inputPath));
        return v;
    }
    if (outputPath.empty()) {
        v.errors.emplace_back("output path is empty");
        return v;
    }
    // A bare file name such as "result.txt" has an empty parent and needs no folder check.
    const std::filesystem::path parent = utf8ToPath(outputPath).parent_path();
    if (!parent.empty()) {
        if (!platform::pathExists(parent)) {
            v.errors.push_back("output parent directory does not exist: " + pathToUtf8(parent));
            return v;
        }
    }
    validateDatecsConnectionSettings(config, v.errors);
    if (config.datecsOperatorNo <= 0 || config.datecsTillNumber <= 0) {
        v.errors.emplace_back("config must define operator number and till number");
    }
    // An empty override means that none is set, so only a filled one has to pass the digit check.
    if (!config.datecsOutDeviceNumberOverride.empty() && !isEightDigits(config.datecsOutDeviceNumberOverride)) {
        v.errors.emplace_back("datecsOutDeviceNumberOverride must be exactly 8 digits");
    }
    // The job is planned even when the settings above were refused, so that planning errors show
    // up in the same report.
    const DatecsPrintPlan plan = planRealJob(commands, printPlanOptionsFromConfig(config));
    for (const std::string& w : plan.warnings) v.warnings.push_back(w);
    for (std::string& e : planErrorTexts(plan.errors)) v.errors.push_back(std::move(e));
    // Must stay last, after every source of errors. Warnings do not count, and the early returns
    // above leave ok at false.
    v.ok = v.errors.empty();
    return v;
}

}  // namespace zlv::core
