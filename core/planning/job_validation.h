#pragma once
// Whether a real job can run at all, before anything touches the register:
// the input exists, the result file can be placed, the configuration names a
// usable DATECS connection with operator and till, and the job plans.

#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"

namespace zlv::core {

struct RealJobInputValidation {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Paths are UTF-8. A missing input, an empty output path or a missing output
// folder ends the check with that one error; the connection, numbering and
// planning checks all run and report together. The input's existence query
// throws std::filesystem::filesystem_error when the file system cannot
// answer it at all.
RealJobInputValidation validateRealJobInput(const std::vector<LegacyCommand>& commands, std::string_view inputPath,
                                            std::string_view outputPath, const AppConfig& config);
void validateDatecsConnectionSettings(const AppConfig& config, std::vector<std::string>& errors);

}  // namespace zlv::core
