#pragma once
// Offline preparation of a first test with a real register: the checklist,
// the readiness check of a configuration, written instructions, a commented
// test configuration file and the dated folder of a manual test session.
// Nothing here opens a port or sends a command. Every text that shows the
// configuration shows the operator password masked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/files/atomic_file.h"
#include "core/util/clock.h"

namespace zlv::device::datecs {

// The operator password written into test configuration files: the factory
// default of the register family's first operator. The written file is the
// setting; the engineer changes it there when the test register differs.
inline constexpr std::string_view kDatecsTestDeviceOperatorPassword = "1";

struct DatecsRealTestReadiness {
    bool ready = false;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<std::string> checklist;
    std::string configSummary;  // the configuration's key=value lines, password masked
    std::string rawLogPath;
    std::string jobLogPath;
    std::string reportFolder = "test_reports";
};

struct DatecsTestSessionFolder {
    std::string sessionId;
    std::string reportFolder;
    std::string notesFile;
    std::string photosFolder;
    std::string logsFolder;
    std::string checklistFile;
};

struct DatecsWriteResult {
    bool ok = false;
    std::string errorText;
};

std::vector<std::string> datecsRealTestChecklist();

// The clock dates the raw exchange log and job log paths shown.
DatecsRealTestReadiness checkDatecsRealTestReadiness(const core::AppConfig& config,
                                                     const core::Clock& clock = core::systemClock());
std::string formatDatecsReadinessReport(const DatecsRealTestReadiness& readiness);
std::string formatDatecsTestInstructions(const core::AppConfig& config, const core::Clock& clock = core::systemClock());

// The defaults with a DATECS register on the given COM port.
core::AppConfig datecsRealTestDefaultConfig(std::string_view comPort);
// The same over TCP (no range check of the port here).
core::AppConfig datecsRealTestDefaultTcpConfig(std::string_view tcpHost, std::int32_t tcpPort);

// Writes the commented test configuration file. Never overwrites: anything
// at the path (also one created at the same moment by someone else) makes it
// fail with "config file already exists: " and the path.
DatecsWriteResult writeDatecsRealTestConfigTemplate(const std::string& pathUtf8, const core::AppConfig& config,
                                                    core::AtomicFileSystem& fs = core::systemAtomicFileSystem());

// The clock's local time as "%Y%m%d_%H%M%S".
std::string datecsTestSessionTimestamp(const core::Clock& clock = core::systemClock());
// Names only; nothing is created on disk.
DatecsTestSessionFolder createDatecsTestSessionFolder(std::string_view baseFolder,
                                                      const core::Clock& clock = core::systemClock());
// Creates the photos and logs folders and writes notes.txt (replacing it).
DatecsWriteResult writeDatecsTestSessionNotes(const DatecsTestSessionFolder& folder);
std::string formatDatecsTestChecklist(const core::AppConfig& config, const core::Clock& clock = core::systemClock());
// Writes checklist.txt (replacing it).
DatecsWriteResult writeDatecsTestChecklist(const DatecsTestSessionFolder& folder, const core::AppConfig& config,
                                           const core::Clock& clock = core::systemClock());

}  // namespace zlv::device::datecs
