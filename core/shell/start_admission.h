#pragma once
// The start admission: before the folder bridge is armed, the register is
// asked who it is, how wide it prints, what its clock says, whether a Z
// report is due and whether a receipt is open. Every command sent is a read.
// runStartAdmission does the talking (on a worker thread); the GUI thread
// turns what it learned into a decision with evaluateStartAdmission.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/checks/device_parameters.h"
#include "core/checks/z_deadline.h"
#include "core/config/app_config.h"
#include "core/checks/print_width.h"
#include "core/files/folder_checks.h"
#include "core/shell/connection_test.h"
#include "core/shell/main_window_status.h"
#include "device/datecs/device_clock.h"

namespace zlv::shell {

// What every background register check of the main window is handed: a
// copy of the connection settings taken on the GUI thread, and for the
// start admission whether it was started automatically.
struct DeviceWorkerRequest {
    core::AppConfig settings;
    bool automatic = false;
};

// A command 255 read with its yes/no reading: 0 unknown, 1 "0", 2 "1".
inline std::int32_t yesNoReading(const core::DeviceParameterRead& read) { return static_cast<std::int32_t>(read.flag); }

struct StartAdmissionResult {
    DeviceIdentityCheck identity;
    bool statusAnswered = false;
    bool receiptOpen = false;
    bool coverOpen = false;
    bool paperProblem = false;
    std::vector<std::string> statusWarnings;
    bool printColumnsRead = false;
    core::PrintColumnsRead printColumns;
    bool clockDriftChecked = false;
    device::datecs::DatecsClockDriftCheck clockDrift;
    bool clockKnown = false;
    device::datecs::DeviceClockReading clockReading;
    bool block24hRead = false;
    core::DeviceParameterRead block24h;
    core::ZReportDeadlineEvaluation zDeadline;
    bool dfrRead = false;
    core::DeviceParameterRead dfrNeeded;
    bool fiscalizedRead = false;
    core::DeviceParameterRead fiscalized;
    bool zRequired24h = false;
    core::ZRequirementState zState = core::ZRequirementState::Unknown;
    bool receiptStatusAnswered = false;
    bool receiptStatusParsed = false;
    bool receiptStatusOpen = false;
};

struct StartAdmissionFacts {
    bool identified = false;
    bool statusAnswered = false;
    bool noOpenReceipt = false;
    core::ZRequirementState zState = core::ZRequirementState::Unknown;
    bool dfrRead = false;
    bool paperAndCoverOk = false;
    bool inputFolderOk = false;
    bool outputFolderOk = false;
    bool errorFolderOk = false;
    bool logFolderOk = false;
    bool archiveFolderOk = false;
};

struct StartAdmissionDecision {
    bool allowed = false;
    std::string code = "ok";
    std::vector<std::string> notices;  // "device_no_answer", "paper_or_cover"
    AdvisoryCardKind advisoryCardKind = AdvisoryCardKind::None;
};

// The register questions in their order: 90, then for an identified
// register 255 PrintColumns, 62, 255 DFR_needed, 255 Fiscalized, 255
// Block24h; then always 74 and 76. Each exchange takes the device lock for
// itself only. Never retries, never fails: what was not answered stays
// false or unset.
StartAdmissionResult runStartAdmission(const core::AppConfig& settings);

// The facts of a result and a folder check.
StartAdmissionFacts makeStartAdmissionFacts(const StartAdmissionResult& result,
                                            const core::FolderHealthReport& folders);

// The start-blocker decision; the notices travel with every outcome.
StartAdmissionDecision evaluateStartAdmission(const StartAdmissionFacts& facts);
StartAdmissionDecision makeStartRefusal(std::string code, AdvisoryCardKind advisoryCardKind,
                                        std::vector<std::string> notices = {});

// The register's key as the shell uses it: the fiscal number with white
// space trimmed, else the trimmed device number; empty when neither.
std::string registerEccOf(const DeviceIdentityCheck& identity);

// The quiet retry delays of a register that is still booting: 5, 15, 30,
// then 60 seconds (a negative index gives 5).
std::int32_t coldBootRetryDelaySeconds(std::int32_t retryIndex);

// The operator's text of a settings validation message.
std::u16string folderSettingProblemText(std::string_view problem, std::string_view language);
// Empty when problem does not start with prefix; else catalog text textId
// with "{path}" replaced by the rest of the message.
std::u16string folderPathProblemText(std::string_view problem, std::string_view prefix, std::int32_t textId,
                                     std::string_view language);

}  // namespace zlv::shell
