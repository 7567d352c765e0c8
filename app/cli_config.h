#pragma once
// How the command-line tools load the flat configuration file (or take the
// built-in defaults).

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/tool_context.h"
#include "core/config/app_config.h"

namespace zlv::app {

// Loads the file when pathGiven (printing "Config file: " with pathText and
// any issues to out), else takes the defaults; then validates. Returns true
// when the tool may go on; on false exitCode is set (10) and the tool returns
// it. pathText is the path as typed on the command line.
bool loadCliConfig(const std::filesystem::path& path, const std::string& pathText, bool pathGiven,
                   core::AppConfig& config, int& exitCode, std::ostream& out);

// The same for the tool's optional <config-file> argument at argIndex.
bool loadCliConfig(const ToolContext& ctx, int argIndex, core::AppConfig& config, int& exitCode);

// Writes "Config issues:", one line per issue and an empty line (nothing when
// there are none). True when any issue is an error.
bool printConfigIssues(const std::vector<std::string>& issues, std::ostream& out);
// Writes "Validation issues:", one "validation error: " line per message and
// an empty line (nothing when there are none).
void printValidationIssues(const std::vector<std::string>& messages, std::ostream& out);

}  // namespace zlv::app
