/*
 * Answers two questions about a finished job: whether it may be tried again, and how its result
 * reads as text. Both functions work only from the result passed in and change nothing.
 */
#include "core/pipeline/real_job.h"

#include "device/datecs/report_text.h"

namespace zlv::core {

namespace {

using device::datecs::dashListText;

const char* yesNo(bool value) { return device::datecs::yesNoText(value); }

}  // namespace

bool canRetryBeforeMutation(const RealJobResult& r) {
    // True from Refused (2) up to Unknown (6), false for Success and Cancelled.
    const bool aboveCancelled = static_cast<std::uint32_t>(r.finalStatus) > 1;
    // A known code of 0 does not block a retry, and a nonzero value counts only when it is marked
    // as known.
    if (r.failedDeviceResultCodeKnown && r.failedDeviceResultCode != 0) return false;
    if (r.deviceRefusedWithoutErrorCode && aboveCancelled) return false;
    if (r.deviceStillWorking && aboveCancelled) return false;
    if (r.mutationCommandSent) return false;
    // The store could not say that fiscal commands are coming: no retry
    // until it can.
    if (r.stoppedBeforeFiscalCommands) return false;
    // Reached only when none of the checks above ruled a retry out, so no mutation command was
    // sent. Unknown qualifies only if execution had started; Refused and ValidationFailed never
    // do.
    switch (r.finalStatus) {
        case RealJobFinalStatus::IdentityFailed: return true;
        case RealJobFinalStatus::ExecutionFailed: return true;
        case RealJobFinalStatus::Unknown: return r.executionStarted;
        default: return false;
    }
}

std::string formatRealJobReport(const RealJobResult& r) {
    std::string out = "DATECS real job\n";
    out += "jobId=" + r.jobId + "\n";
    out += "inputPath=" + r.inputPath + "\n";
    out += "outputPath=" + r.outputPath + "\n";
    out += std::string("validationOk=") + yesNo(r.validationOk) + "\n";
    out += std::string("identityReadOk=") + yesNo(r.identityReadOk) + "\n";
    out += "outDeviceNumber=" + r.outDeviceNumber + "\n";
    // Left out when empty, as are the two log lines below, so readers must go by key and not by
    // line position.
    if (!r.model.empty()) out += "model=" + r.model + "\n";
    out += std::string("executionStarted=") + yesNo(r.executionStarted) + "\n";
    out += std::string("outputWritten=") + yesNo(r.outputWritten) + "\n";
    if (!r.fullLifecycleLogPath.empty()) {
        out += "fullLifecycleLogPath=" + r.fullLifecycleLogPath + "\n";
        out += std::string("fullLifecycleLogWritten=") + yesNo(r.fullLifecycleLogWritten) + "\n";
    }
    // Printed as a number, where the log records use the name: ExecutionFailed appears here as 5.
    out += "finalStatus=" + std::to_string(static_cast<std::uint32_t>(r.finalStatus)) + "\n";
    out += "message=" + r.message + "\n";
    out += "Errors:\n" + dashListText(r.errors);
    out += "Warnings:\n" + dashListText(r.warnings);
    return out;
}

}  // namespace zlv::core
