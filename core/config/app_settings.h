#pragma once
// The settings record of the graphical application and of the headless
// folder bridge, and its sectioned settings file "Zelvane.ini" with the
// sections [Bridge], [DATECS] and [Application]. Reading never stops on a bad
// line: every problem becomes one message and the field keeps its value.
// Writing goes through the atomic writer, so a power cut leaves either the
// old file or the new one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::core {

enum class SuccessInputAction : std::int32_t { Delete = 0, Archive = 1 };
enum class FailureInputAction : std::int32_t { MoveToError = 0 };
enum class UiTheme : std::int32_t { System = 0, Light = 1, Dark = 2 };

namespace defaults {
inline constexpr std::string_view kInputMask = "*.txt";
inline constexpr std::int32_t kPollIntervalMs = 500;
inline constexpr std::int32_t kStableFileChecks = 3;
inline constexpr std::int32_t kStableFileDelayMs = 200;
inline constexpr std::string_view kUiLanguage = "ru";
inline constexpr std::int32_t kDeviceNotFoundNotifyAfterSeconds = 120;
inline constexpr std::int32_t kMinDeviceNotFoundNotifyAfterSeconds = 30;
// The sectioned settings file's own defaults for four AppConfig fields.
inline constexpr device::datecs::DatecsTransportConnectionType kIniConnectionType =
    device::datecs::DatecsTransportConnectionType::COM;
inline constexpr std::string_view kIniComPort = "COM3";
inline constexpr std::string_view kIniTcpHost = "";
// The register's factory password of operator 1; a shop sets its own.
inline constexpr std::string_view kIniDatecsOperatorPassword = "1";
}  // namespace defaults

// A whole AppConfig, then the options only the graphical and headless modes
// have. Its logMode hides AppConfig's text field of that name, which this
// file neither reads nor writes (reach it as AppConfig::logMode).
struct AppSettings : AppConfig {
    std::string inputMask{defaults::kInputMask};
    std::int32_t pollIntervalMs = defaults::kPollIntervalMs;
    std::int32_t stableFileChecks = defaults::kStableFileChecks;
    std::int32_t stableFileDelayMs = defaults::kStableFileDelayMs;
    SuccessInputAction successInputAction = SuccessInputAction::Delete;
    FailureInputAction failureInputAction = FailureInputAction::MoveToError;
    bool startPaused = false;  // always !startProcessingOnLaunch after reading
    bool runAtWindowsStartup = true;
    bool startProcessingOnLaunch = true;
    bool startMinimizedToTray = false;
    bool autoProcessingAcknowledged = false;
    bool showErrorNotifications = true;
    std::string uiLanguage{defaults::kUiLanguage};
    UiTheme uiTheme = UiTheme::System;
    bool minimizeToTray = true;
    bool closeToTray = true;
    bool mainWindowPosValid = false;
    std::int32_t mainWindowX = 0;
    std::int32_t mainWindowY = 0;
    LogMode logMode = LogMode::Normal;
    bool includeInpContentInLogs = false;
    bool autoCompleteOpenReceipt = false;
    bool extendedOutError = false;
    bool includeReceiptDetailsInOut = false;
    std::int32_t deviceNotFoundNotifyAfterSeconds = defaults::kDeviceNotFoundNotifyAfterSeconds;

    bool operator==(const AppSettings&) const = default;
};

// The defaults of the sectioned file: connection "COM" on "COM3", no TCP host
// and the settings file's own operator password.
AppSettings defaultAppSettings();

// What loadAppSettings found at the path. A file that exists but could not
// be read must never be overwritten with defaults.
enum class SettingsFileStatus : std::int32_t { Read = 0, Missing = 1, Unreadable = 2 };

// The four "key was accepted" marks of one file.
struct IniReadMarks {
    bool startProcessingOnLaunchSeen = false;
    bool runAtWindowsStartupSeen = false;
    bool startPausedSeen = false;
    bool includeInpContentInLogsSeen = false;
    // Some entry named a setting the reader knows (in a section it reads).
    bool knownKeySeen = false;
    bool lastKeyUnknown = false;  // the entry just applied named no setting
};

// Reads the file; messages are appended in line order (the list is not
// emptied). A file that cannot be opened or read gives the defaults and
// "config file not found: " with the path; status (when given) then says
// whether it is missing or exists but is unreadable. A file read whole that
// names no setting the reader knows adds "settings file holds no known
// setting: " with the path. CR LF, LF and a CR alone all end a line.
AppSettings loadAppSettings(const std::filesystem::path& path, std::vector<std::string>& messages,
                            SettingsFileStatus* status = nullptr);

// The reading of loadAppSettings over the file's bytes: defaults first, every
// line applied, then the adjustments after reading.
AppSettings parseAppSettingsText(std::string_view bytes, std::vector<std::string>& messages);

// Applies one entry. Returns false when the value was no number for a key
// that leaves that to the reader (which then appends "invalid config value
// for " + section + "." + key).
bool applyIniValue(AppSettings& settings, std::string_view section, std::string_view key, std::string_view value,
                   std::vector<std::string>& messages, IniReadMarks& marks);

// The whole file text, lines ending in CR LF.
std::string formatAppSettingsFile(const AppSettings& settings);

// Creates missing parent folders and writes the file atomically. On a failure
// to create the file, error is "failed to open config for writing: " + path;
// a later write failure gives false with an empty error.
bool saveAppSettings(const std::filesystem::path& path, const AppSettings& settings, std::string& error);

// executableFolder() joined with "Zelvane.ini"; empty when that is empty.
std::filesystem::path iniFileInExecutableFolder();
// The settings file to use: the program folder's when one is there or can be
// created there, else LOCALAPPDATA/Morvalent/Zelvane/Zelvane.ini.
std::filesystem::path chooseIniLocation();
// chooseIniLocation with its inputs given (an empty localAppData means the
// variable is not set).
std::filesystem::path chooseIniLocationFrom(const std::filesystem::path& programFolderCandidate,
                                            const std::filesystem::path& localAppData);

// Trims blank, tab, LF, VT, FF and CR.
std::string trimIniText(std::string_view text);
// Drops a UTF-8 byte-order mark; text that is not well-formed UTF-8 is read
// in the system's ANSI code page.
std::string iniTextToUtf8(std::string_view bytes);
std::string ansiToUtf8(std::string_view bytes);

std::string successInputActionName(SuccessInputAction action);  // "Archive" or "Delete"
std::string uiThemeName(UiTheme theme);                         // "system", "light", "dark"

}  // namespace zlv::core
