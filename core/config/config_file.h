#pragma once
// The flat key=value configuration file of the command-line tools. It holds
// the first 42 fields of AppConfig. Nothing here stops on a bad line: each
// problem becomes a message ("error: ..." makes the tools refuse to go on,
// "warning: ..." is shown and ignored) and the field keeps its value.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/config/register_limits.h"

namespace zlv::core {

// Reads the file; messages is emptied first and receives the problems in
// line order. A missing or unreadable file gives the defaults and one
// "error: " message.
AppConfig loadAppConfigFile(const std::filesystem::path& path, std::vector<std::string>& messages);

// Applies one entry line (key and value already trimmed) to config.
// outputFormatSeen starts false for each file.
void applyConfigValue(AppConfig& config, std::string_view key, std::string_view value,
                      std::vector<std::string>& messages, bool& outputFormatSeen);

// "true"/"1"/"yes" and "false"/"0"/"no", trimmed, any case. On failure
// error is "invalid boolean value"; success clears it.
bool parseConfigBool(std::string_view text, bool& value, std::string& error);

// The problems of a record, empty when it is valid.
std::vector<std::string> validateAppConfig(const AppConfig& config);
// The same, the register limits' messages naming the keys as keys spells them.
// A file that chooses its jobs by inputMask has no inputExtension: without
// checkInputExtension nothing is said about it.
std::vector<std::string> validateAppConfig(const AppConfig& config, const register_limits::ReceiptSettingKeys& keys,
                                           bool checkInputExtension = true);

// The problem of an enabled QR code whose text the register's request cannot
// hold: "advertisingQrData must be at most <capacity> characters, the most
// the register's QR request holds".
inline constexpr std::string_view kQrDataTooLongPrefix = "advertisingQrData must be at most ";
std::string qrDataTooLongProblem(std::size_t capacity);

// The 42 keys in their fixed order as key=value lines joined by line feeds,
// without a final line end. The outFileMode line only when it is set.
std::string serializeAppConfig(const AppConfig& config);

// serializeAppConfig with the operator password replaced by one "*" per byte.
std::string formatConfigMasked(const AppConfig& config);

// The commented default file, as the default-file writer writes it.
std::string defaultAppConfigFileText();
// Writes the default file (created or truncated). True only when the data
// was written, flushed and closed without error.
bool writeDefaultAppConfigFile(const std::filesystem::path& path);

// An issue is an error when it begins with "error:".
bool isConfigErrorIssue(std::string_view issue);

}  // namespace zlv::core
