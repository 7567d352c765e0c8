#pragma once
// The rules that settle a finished job: whether a failure may simply be run
// again because nothing reached the register, and which outcome every other
// result has (finalise, error folder, or wait for the operator). Pure
// functions of the result.

#include <cstdint>
#include <string>

#include "core/pipeline/real_job.h"

namespace zlv::app {

enum class JobOutcomeAction : std::int32_t {
    ErrorFolder = 0,
    RetryBeforeMutation = 1,
    WaitForRegisterBlock = 2,
    WaitForOperator = 3,
    Finalize = 4,
    InvalidInput = 5,
};

// Which rule of classifyJobOutcome matched; the job's record takes its
// mutation safety from it.
enum class JobOutcomeCategory : std::int32_t {
    InvalidInput = 0,
    ConnectionBeforeMutation = 1,
    DeviceErrorBeforeMutation = 2,
    RefusedWithoutErrorCode = 3,
    RegisterBlock = 4,
    RejectedBeforeMutation = 5,
    FailedAfterPossibleOpen = 6,
    AmbiguousAfterMutation = 7,
    DeviceStillWorking = 8,
    Success = 9,
    OtherFailure = 10,
};

struct JobOutcome {
    JobOutcomeCategory category = JobOutcomeCategory::OtherFailure;
    JobOutcomeAction action = JobOutcomeAction::ErrorFolder;
    std::string code;
    std::string message;  // "device_error": the register's refusal in words
};

// The register refused the job's first command that may change it with a
// code and nothing else went out (firstMutationRefused), and that code is
// not one the register may have acted on all the same (the operator
// incidents catalog says so for some codes at the opening, such as empty
// tax-link data): the refusal proves nothing changed.
bool refusalProvesNothingChanged(const zlv::core::RealJobResult& r);

// The device part of a failed job's explanation: the register's error code
// described, the DATECS command it refused (when known) and why no
// connection retry follows.
std::string jobFailureDeviceText(const zlv::core::RealJobResult& result);

// The outcome of a result; the first matching rule wins.
JobOutcome classifyJobOutcome(const zlv::core::RealJobResult& result);

// 5, 15, 30 seconds for the first three waits, then 60 for ever.
std::int32_t preMutationRetryWaitSeconds(std::uint32_t attemptsSoFar);

// "pre-mutation connection retry jobId=... attempt=N waitSeconds=S
// connectionError=... mutationStarted=no".
std::string preMutationRetryLine(const zlv::core::RealJobResult& result, std::uint32_t attemptsSoFar);

}  // namespace zlv::app
