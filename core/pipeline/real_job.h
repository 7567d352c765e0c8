#pragma once
// One job file run against the register: what a caller asks for
// (RealJobRequest), what comes back (RealJobResult), and the one entry that
// runs it (IRealJobProcessor). The folder bridge and the command-line real
// job read only these records.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/checks/open_document.h"
#include "core/config/app_config.h"
#include "core/pipeline/cash_operation.h"
#include "core/logs/job_lifecycle_log.h"

namespace zlv::core {

// Origins a request names.
inline constexpr const char* kRealJobOriginFolderBridge = "folder-bridge";
inline constexpr const char* kRealJobOriginCommandLine = "cli-process-job-real";
// How a request without an origin is logged.
inline constexpr const char* kRealJobOriginDefault = "process-job-real";

struct RealJobRequest {
    std::string jobId;              // empty: the pipeline draws one (makeJobId)
    std::string origin;             // kRealJobOriginFolderBridge, kRealJobOriginCommandLine, ...
    std::string claimPath;          // the claimed file in the job store (bridge only)
    std::string originalInputName;  // the input's name as found in the input folder
    std::string inputPath;          // the job file to run (UTF-8)
    std::string outputPath;         // the result file to write (UTF-8)
    std::string configFile;         // the configuration file; the GUI bridge puts "gui-folder-bridge"
    AppConfig settings;
    LogMode logMode = LogMode::Normal;
    bool includeInpContentInLogs = false;
    bool confirmRealFiscalReceipt = false;
    bool understandsFiscalReceipt = false;
    bool executeRealAction = false;
    bool confirmed = false;
    // Called once, after the read-only identity read and just before the
    // first command that may change the register, with the register's
    // number. False stops the job there (error says why): nothing fiscal is
    // sent and no result file is written. Empty: nothing is called.
    std::function<bool(const std::string& deviceNumber, std::string& error)> beforeFiscalCommands;
    // Called once the register proved the job's receipt closed (or
    // cancelled), just before its result file is written, with the
    // register's number: the caller records the close first, so that no
    // record says less than the answer. False: no result file is written
    // (error says why). Empty: nothing is called.
    std::function<bool(const std::string& deviceNumber, std::string& error)> beforeSuccessAnswer;
    // Read the register's open document (command 76) before the first
    // fiscal command, and stop there unless it shows none open. The folder
    // bridge sets it unless the register proved, since the last command
    // that could have left a document open, that none is. A plan with a Z
    // report or a drawer opening reads it whatever this says.
    bool readOpenDocumentFirst = false;
    // Without readOpenDocumentFirst: the number of the register the caller's
    // proof that no document is open was read on. The run reads command 76
    // all the same when its identity answer names another register or shows
    // a document open (closedProofSurvivesAnswer).
    std::string documentClosedProvenOn;
};

struct RealJobResult {
    bool confirmed = false;
    bool validationOk = false;
    bool identityReadOk = false;
    bool executionStarted = false;
    bool mutationCommandSent = false;
    // The register answered the job's first command that may change it with
    // a refusal (a readable answer with an error code), and no other such
    // command was sent: the one proof that nothing was printed although a
    // fiscal command went out.
    bool firstMutationRefused = false;
    // beforeFiscalCommands refused: the job stopped before the first
    // command that may change the register.
    bool stoppedBeforeFiscalCommands = false;
    // The earlier result file at the output path, which this job's replaces,
    // could not be removed (another program holds it): nothing was sent, and
    // waiting may cure it.
    bool resultFileBlocked = false;
    // The run read command 76 before its first fiscal command; what it
    // showed. stoppedForOpenDocument: it did not show "none open", so
    // nothing fiscal was sent (the command line writes a refusal result
    // file; the folder bridge writes none).
    bool documentStateRead = false;
    bool documentStateAnswered = false;  // the read got an answer frame
    RegisterDocumentState documentState = RegisterDocumentState::Unread;
    bool stoppedForOpenDocument = false;
    // Stopped so, the job holds a Z report or a drawer opening: it is
    // refused, and its result file says so (code 4 on a drawer line when a
    // document is open, 3 on a Z report or drawer line otherwise).
    bool serviceCommandRefused = false;
    // After the run no document is open on the register: the status bytes
    // of the last answered command say so, or nothing was sent after a
    // command 76 read that showed none open.
    bool documentClosedProven = false;
    // The job's Z report (command 69) was the first command that may change
    // the register, and the register refused it with an error code.
    bool zReportRefused = false;
    bool outputWritten = false;
    bool outputDisabledByMode = false;
    RealJobFinalStatus finalStatus = RealJobFinalStatus::Unknown;
    CashOperation cashOperation = CashOperation::None;
    std::string jobId;
    std::string slipNumber;
    std::string zReportNumber;
    std::string firstPaymentCode;
    bool multiplePayments = false;
    std::string inputPath;
    std::string outputPath;
    std::string outDeviceNumber;
    std::string model;
    std::string failedLegacyCommand;
    std::int32_t failedCommandCode = 0;
    bool hasFailedCommandCode = false;
    std::int32_t failedDeviceResultCode = 0;
    bool failedDeviceResultCodeKnown = false;
    bool deviceStillWorking = false;
    bool deviceRefusedWithoutErrorCode = false;
    std::string deviceRefusalSummary;
    bool refusalWithOpenReceiptStatus = false;
    std::string fullLifecycleLogPath;
    bool fullLifecycleLogWritten = false;
    std::string message;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Advertising steps refused after the receipt was paid in full (also in
    // warnings): the job log and the headless output show them.
    std::vector<std::string> advertisingWarnings;
    std::int32_t exitCode = 1;
};

// The single entry that runs one job file against the register. Never throws
// for an expected failure; everything is in the result.
class IRealJobProcessor {
public:
    virtual ~IRealJobProcessor() = default;
    virtual RealJobResult process(const RealJobRequest& request) = 0;
};

// True for a result that is a connection or identity failure before any
// fiscal command was sent, which may simply be run again: no non-zero device
// code, no refusal without a code and no keep-alive past the limit (above
// Cancelled), status IdentityFailed, ExecutionFailed or Unknown without a
// mutating command sent, and Unknown only once execution had started.
bool canRetryBeforeMutation(const RealJobResult& result);

// The text report of the command-line real job, lines ending in LF.
std::string formatRealJobReport(const RealJobResult& result);

}  // namespace zlv::core
