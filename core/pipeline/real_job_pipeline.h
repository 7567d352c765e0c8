#pragma once
// The real job pipeline: one legacy job file from the confirmation flags to
// the result file and the job's log record. Stages, each ending the run when
// it fails: confirmation, read and parse, validation, the register's
// identity, the print width, the plan, its execution, the per-line result
// codes, the result file, the log record.
//
// Fail closed: nothing is read or sent unless all four confirmation flags
// are set; a job whose fiscal completion is not proven gets no result file
// (an older one is removed unless the mode is append) and its input stays
// for the operator. A job the folder bridge will run again because nothing
// was sent yet gets no result file either, so that a failure answer is never
// published for a job that is then printed. The result file is never written
// over, nor removed in place of, the job file itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/execution/direct_plan_executor.h"
#include "core/files/atomic_file.h"
#include "core/jobs/legacy_command.h"
#include "core/pipeline/real_job.h"
#include "core/planning/plan_records.h"
#include "core/util/clock.h"
#include "device/datecs/device_identity.h"

namespace zlv::core {

// What one run learned; the adapter turns it into a RealJobResult.
struct RealJobRun {
    bool confirmed = false;
    bool validationOk = false;
    bool identityOk = false;
    bool executionStarted = false;
    bool stoppedBeforeFiscalCommands = false;
    bool documentStateRead = false;
    bool documentStateAnswered = false;
    RegisterDocumentState documentState = RegisterDocumentState::Unread;
    bool stoppedForOpenDocument = false;
    bool serviceCommandRefused = false;
    // The register answered, but it is not the one the device-number setting
    // names: a settings error, refused before anything is sent.
    bool deviceNumberMismatch = false;
    bool outputWritten = false;
    bool outputDisabledByMode = false;
    bool resultFileBlocked = false;
    std::string jobId;
    std::string inputPath;
    std::string outputPath;
    std::string configFile;
    std::string outDeviceNumber;
    std::string executionLogPath;
    std::string fullLifecycleLogPath;
    bool fullLifecycleLogWritten = false;
    std::string outBody;
    device::datecs::DatecsDeviceIdentity identity;
    DirectPlanExecutionResult execution;
    std::string slipNumber;
    std::string zReportNumber;
    std::string firstPaymentCode;
    bool multiplePayments = false;
    RealJobMode planJobMode = RealJobMode::Receipt;
    CashOperation cashOperation = CashOperation::None;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string message;
    // The parser's message for the job log (the refusal's message when the
    // run stopped at the confirmation).
    std::string parseMessage;

    RealJobFinalStatus finalStatus() const;
    std::int32_t exitCode() const;
};

// What a run reads the time from and writes its result file through; the
// program uses the system's, tests their own.
struct RealJobEnvironment {
    const Clock* clock = nullptr;       // systemClock() when null
    AtomicFileSystem* files = nullptr;  // systemAtomicFileSystem() when null
};

// Never throws for an expected failure. The one exception that can leave it
// is the file-system error of the input's existence test, when the file
// system cannot answer at all.
RealJobRun runRealJobPipeline(const RealJobRequest& request, const RealJobEnvironment& environment);
RealJobRun runRealJobPipeline(const RealJobRequest& request, const Clock& clock = systemClock());

// The result file of a run that failed before execution (validation or
// plan): one line per command with a token, device number "______" and
// result code "__"; written as outFileMode says.
void formatRealJobOutBody(const RealJobRequest& request, RealJobRun& run, const std::vector<LegacyCommand>& commands,
                          AtomicFileSystem& files = systemAtomicFileSystem());

// The first three texts joined by "; ", then " (+N more)" for the rest.
std::string joinPlanMessages(const std::vector<std::string>& texts);

// The job's log record: FullJobLifecycle in Full log mode, else the
// NormalJobSummary. Called once per run, as its last step.
void finishRealJob(const RealJobRequest& request, RealJobRun& run, const std::string& startedAtUtcMs,
                   const std::vector<LegacyCommand>& commands, bool inputParsed, const DatecsPrintPlan& plan,
                   const std::vector<std::optional<int>>& resultCodes, const Clock& clock = systemClock());

// The RealJobResult of a finished run.
RealJobResult realJobResultFromRun(const RealJobRun& run);

}  // namespace zlv::core
