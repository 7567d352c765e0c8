#pragma once
// What the main window knows of the register and of the last job.

#include <cstdint>
#include <string>

#include "core/logs/job_lifecycle_log.h"
#include "core/pipeline/cash_operation.h"

namespace zlv::shell {

// Texts are UTF-8.
struct DeviceSummary {
    std::string manufacturer;
    std::string deviceModel;
    std::string comPort;
    bool isTcp = false;
    std::string tcpHost;
    std::int32_t tcpPort = 0;
    std::string endpointText;
    std::string deviceEcc;        // the register's number as last reported
    std::string probedDeviceEcc;  // the number the last identity probe read
    bool identified = false;
    bool zReportRequired = false;
    std::string connectionText;  // "Connected", "ConnectionFailed", "DeviceResponseError", "PortUnavailable" or empty
};

// Where the main window is after the operator took the Z report it offered:
// Idle; AwaitingClearConfirmation until the register reports the Z report
// no longer due (the Z advisory stays hidden meanwhile); ClearConfirmed.
enum class PostZOfferPhase : std::int32_t {
    Idle = 0,
    AwaitingClearConfirmation = 1,
    ClearConfirmed = 2,
};

// The action button beside the start button that a register notice offers.
enum class NoticeAction : std::int32_t {
    None = 0,
    PrintZReport = 1,
    CheckOpenReceipt = 2,
};

// The advisory card the main window shows after a refused start.
enum class AdvisoryCardKind : std::int32_t {
    None = 0,
    ZReportRequired = 1,  // take the Z report
    OpenReceipt = 2,      // handle the open receipt
};

// Where processing stands, as the main window shows it.
enum class ProcessingStatus : std::int32_t {
    Stopped = 0,
    ArmedIdle = 1,
    Processing = 2,
    WaitingForOperator = 5,
    ZReportRequired = 7,
};

// The last job's display states.
enum class LastJobDisplayState : std::int32_t {
    Paused = 0,
    Waiting = 1,
    Processing = 2,
    Successful = 3,
    Cancelled = 4,
    Error = 5,
    Unknown = 6,
    ZReportRequired = 7,
};

struct LastJobRecord {
    bool valid = false;
    std::string fileName;  // without the claim suffix
    LastJobDisplayState displayState = LastJobDisplayState::Paused;
    zlv::core::RealJobFinalStatus outcomeKind = zlv::core::RealJobFinalStatus::Success;  // the job's final status
    std::string timeText;
    std::int64_t time = 0;  // finished at, seconds since 1970; below 1 unknown
    // What the bridge reported of the job.
    zlv::core::CashOperation cashOperation = zlv::core::CashOperation::None;
    std::string path;
    std::string resultText;  // UTF-8 line that explains the outcome
    std::string failedStepText;
    std::string deviceEcc;
    std::int32_t failedCommandCode = 0;
    bool hasFailedCommandCode = false;
    std::int32_t deviceResultCode = 0;
    bool hasDeviceResultCode = false;
};

// What the main window shows of processing, the register and the jobs.
struct MainWindowStatus {
    ProcessingStatus statusCode = ProcessingStatus::Stopped;
    bool armed = false;
    bool jobInProgress = false;
    std::string currentJobName;
    std::string inputFolder;  // copies of the settings' folders
    std::string outputFolder;
    DeviceSummary device;
    LastJobRecord lastJob;
    std::int32_t jobsFinished = 0;
    std::int32_t jobsSucceeded = 0;
    std::int32_t jobsCancelled = 0;
    std::int32_t jobsFailed = 0;
};

}  // namespace zlv::shell
