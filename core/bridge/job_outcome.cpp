/*
 * Turns the result of a job into a category, a reason word and the action to take next, and
 * supplies the waits and the log line for connection retries. classifyJobOutcome is a chain of
 * tests in which the first match wins, so narrow cases must stay above broad ones. The main divide
 * is whether a mutating command was sent: after that a receipt may exist, and the closing tests
 * choose the operator over the error folder. No state is kept here; the attempt count comes from
 * the caller.
 */
#include "core/bridge/job_outcome.h"

#include "device/datecs/command_catalog.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/operator_incidents.h"

namespace zlv::app {

using zlv::core::RealJobFinalStatus;
using zlv::core::RealJobResult;
using C = JobOutcomeCategory;

namespace {

constexpr std::int32_t kZReportRequired = device::datecs::kErrZReportRequired24h;
constexpr std::int32_t kMevBlocked72h = device::datecs::kErrNapBlocked72h;
constexpr std::int32_t kNapEmptyData = device::datecs::kErrNapEmptyData;

// Relies on the numeric order of the enum: a status moved across Cancelled changes which results
// the classification treats as failures.
bool aboveCancelled(RealJobFinalStatus s) {
    return static_cast<std::int32_t>(s) > static_cast<std::int32_t>(RealJobFinalStatus::Cancelled);
}

// A code counts only with its Known flag set, and a known 0 is no error.
bool knownNonZeroCode(const RealJobResult& r) { return r.failedDeviceResultCodeKnown && r.failedDeviceResultCode != 0; }

bool knownCode(const RealJobResult& r, std::int32_t code) {
    return r.failedDeviceResultCodeKnown && r.failedDeviceResultCode == code;
}

// The failure is at command 48, or, without a command code, nothing
// mutating was sent.
bool atOpeningCommand(const RealJobResult& r) {
    return r.hasFailedCommandCode ? r.failedCommandCode == device::datecs::kCmdOpenFiscalReceipt
                                  : !r.mutationCommandSent;
}

JobOutcome outcome(JobOutcomeCategory category, const char* code, JobOutcomeAction action) {
    return JobOutcome{category, action, code};
}

}  // namespace

// A refusal without a known code, or with one that has no incident entry, stands as proof. An
// incident entry withdraws it unless its mutationSafety is 0.
bool refusalProvesNothingChanged(const RealJobResult& r) {
    if (!r.firstMutationRefused) return false;
    if (!r.failedDeviceResultCodeKnown) return true;
    const auto incident = zlv::device::datecs::findOperatorIncidentByDeviceError(r.failedDeviceResultCode);
    return !incident || incident->mutationSafety == 0;
}

// Needs a known device code, since the text claims that the device answered; classifyJobOutcome
// calls it only after knownNonZeroCode.
std::string jobFailureDeviceText(const RealJobResult& r) {
    std::string text = zlv::device::datecs::describeDeviceErrorCode(r.failedDeviceResultCode);
    if (r.hasFailedCommandCode) text += " on DATECS command " + std::to_string(r.failedCommandCode);
    return text + "; the device answered and refused, so no connection retry applies";
}

JobOutcome classifyJobOutcome(const RealJobResult& r) {
    const RealJobFinalStatus s = r.finalStatus;
    const bool identityOrExecution =
        s == RealJobFinalStatus::IdentityFailed || s == RealJobFinalStatus::ExecutionFailed;
    // Without a result file, and with output not disabled, even a Success falls through. If a
    // mutating command was sent it ends as other_failure and waits for the operator.
    if ((s == RealJobFinalStatus::Success || s == RealJobFinalStatus::Cancelled) &&
        (r.outputWritten || r.outputDisabledByMode)) {
        return outcome(C::Success, "success", JobOutcomeAction::Finalize);
    }
    if (s == RealJobFinalStatus::ValidationFailed)
        return outcome(C::InvalidInput, "invalid_inp", JobOutcomeAction::InvalidInput);
    // Stands above the code tests: while the device is still working the outcome is open, so a
    // known code must not send the job to the error folder.
    if (r.deviceStillWorking && aboveCancelled(s)) {
        return outcome(C::DeviceStillWorking, "indeterminate_device_still_working", JobOutcomeAction::WaitForOperator);
    }
    if (r.mutationCommandSent && s == RealJobFinalStatus::Unknown) {
        return outcome(C::AmbiguousAfterMutation, "ambiguous_post_mutation", JobOutcomeAction::WaitForOperator);
    }
    // Unknown gets this far only when nothing mutating was sent. Unlike the two tests below, this
    // one accepts the code at whichever command it came.
    if ((identityOrExecution || s == RealJobFinalStatus::Unknown) && knownCode(r, kZReportRequired)) {
        return outcome(C::RegisterBlock, "z_report_required", JobOutcomeAction::WaitForRegisterBlock);
    }
    // At a command other than the opening one the same code falls through: to the operator if a
    // mutating command was sent, else to the error folder.
    if (identityOrExecution && knownCode(r, kMevBlocked72h) && atOpeningCommand(r)) {
        return outcome(C::RegisterBlock, "mev_blocked_72h", JobOutcomeAction::WaitForRegisterBlock);
    }
    if (identityOrExecution && knownCode(r, kNapEmptyData) && atOpeningCommand(r)) {
        return outcome(C::FailedAfterPossibleOpen, "nap_empty_data", JobOutcomeAction::WaitForOperator);
    }
    // Must precede the retry test: a refusal without a code during identification would otherwise
    // pass for a lost connection and be retried.
    if (r.deviceRefusedWithoutErrorCode && aboveCancelled(s)) {
        return outcome(C::RefusedWithoutErrorCode, "device_refused_no_error_code",
                       r.mutationCommandSent ? JobOutcomeAction::WaitForOperator : JobOutcomeAction::ErrorFolder);
    }
    // The only way to a retry. Each condition is needed, because a repeated job must not have
    // reached the register's receipt before.
    if (!r.mutationCommandSent && !r.executionStarted && !knownNonZeroCode(r) &&
        s == RealJobFinalStatus::IdentityFailed) {
        return outcome(C::ConnectionBeforeMutation, "identity_or_connection_before_mutation",
                       JobOutcomeAction::RetryBeforeMutation);
    }
    if (!r.mutationCommandSent && knownNonZeroCode(r)) {
        JobOutcome refused = outcome(C::DeviceErrorBeforeMutation, "device_error", JobOutcomeAction::ErrorFolder);
        refused.message = jobFailureDeviceText(r);
        return refused;
    }
    if (!r.mutationCommandSent && s == RealJobFinalStatus::ExecutionFailed) {
        return outcome(C::RejectedBeforeMutation, "deterministic_rejection_no_mutation", JobOutcomeAction::ErrorFolder);
    }
    if (r.mutationCommandSent && s == RealJobFinalStatus::ExecutionFailed) {
        return outcome(C::FailedAfterPossibleOpen, "failure_after_possible_open_receipt",
                       JobOutcomeAction::WaitForOperator);
    }
    // Anything else goes to the error folder, unless a mutating command was
    // sent: then the register may hold a receipt and the operator decides.
    return outcome(C::OtherFailure, "other_failure",
                   r.mutationCommandSent ? JobOutcomeAction::WaitForOperator : JobOutcomeAction::ErrorFolder);
}

// The first three waits add up to 50 seconds, then each is 60. No limit on attempts is set here.
std::int32_t preMutationRetryWaitSeconds(std::uint32_t attemptsSoFar) {
    switch (attemptsSoFar) {
        case 0: return 5;
        case 1: return 15;
        case 2: return 30;
        default: return 60;
    }
}

// The count is of attempts already made: 1 gives attempt=2 and waitSeconds=15. It is widened
// before the addition so that the largest value does not wrap to 0. The closing mutationStarted=no
// is fixed text, true only for a RetryBeforeMutation outcome.
std::string preMutationRetryLine(const RealJobResult& r, std::uint32_t attemptsSoFar) {
    return "pre-mutation connection retry jobId=" + (r.jobId.empty() ? std::string("unknown") : r.jobId) +
           " attempt=" + std::to_string(static_cast<std::uint64_t>(attemptsSoFar) + 1) +
           " waitSeconds=" + std::to_string(preMutationRetryWaitSeconds(attemptsSoFar)) +
           " connectionError=" + (r.message.empty() ? std::string("connection failed") : r.message) +
           " mutationStarted=no";
}

}  // namespace zlv::app
