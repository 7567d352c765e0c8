// The rules that settle a finished job, as a table of results.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/bridge/job_outcome.h"

namespace zlv::app {
namespace {

using core::RealJobFinalStatus;
using core::RealJobResult;

// One result and what two functions must say of it: canRetryBeforeMutation gives retryable,
// classifyJobOutcome gives code and action. The name just labels a failing row. The code is also
// the key into categoryOfCode, so a row with a new code needs an entry there as well.
struct Row {
    const char* name;
    RealJobResult result;
    bool retryable;
    const char* code;
    JobOutcomeAction action;
};

// Sets the final status and leaves the other fields at their defaults, so a row spells out just
// the facts its rule looks at. The helpers below take a result by value and return the changed
// copy, so they nest freely and a shared base stays as it was.
RealJobResult make(RealJobFinalStatus s) {
    RealJobResult r;
    r.finalStatus = s;
    return r;
}
// A code counts only with its known flag, so both are set together. Code 0 can be known too: the
// row "identity failed with code 0" expects the same retry as the row with no code.
RealJobResult withCode(RealJobResult r, std::int32_t code) {
    r.failedDeviceResultCodeKnown = true;
    r.failedDeviceResultCode = code;
    return r;
}
RealJobResult atCommand(RealJobResult r, std::int32_t command) {
    r.hasFailedCommandCode = true;
    r.failedCommandCode = command;
    return r;
}
// Stands for a job that got as far as sending a changing command, hence both flags; started() sets
// the first alone, for a job that ran but sent none.
RealJobResult mutated(RealJobResult r) {
    r.executionStarted = true;
    r.mutationCommandSent = true;
    return r;
}
RealJobResult started(RealJobResult r) {
    r.executionStarted = true;
    return r;
}

// Several rules can fit one result, and the first match decides. "Z report due at any command" is
// a failed execution after a mutation, which alone would give failure_after_possible_open_receipt,
// yet code -111024 must win and give z_report_required.
TEST(JobOutcome, EveryResultGetsExactlyTheRuleThatMatchesFirst) {
    RealJobResult written = make(RealJobFinalStatus::Success);
    written.outputWritten = true;
    RealJobResult disabled = make(RealJobFinalStatus::Cancelled);
    disabled.outputDisabledByMode = true;
    // Differs from the row "lost after a mutation" in deviceStillWorking alone, and that flag
    // turns ambiguous_post_mutation into indeterminate_device_still_working.
    RealJobResult stillWorking = mutated(make(RealJobFinalStatus::Unknown));
    stillWorking.deviceStillWorking = true;
    RealJobResult refusedBefore = make(RealJobFinalStatus::ExecutionFailed);
    refusedBefore.deviceRefusedWithoutErrorCode = true;
    // Copies refusedBefore and adds the mutation, so the pair shows one code with two actions: the
    // error folder before a mutation, the operator after it.
    RealJobResult refusedAfter = mutated(refusedBefore);

    using A = JobOutcomeAction;
    using S = RealJobFinalStatus;
    // Neighbouring rows often differ in one or two facts to mark where a rule ends. Code -110210
    // at command 48 is mev_blocked_72h, while the same code at command 74 in a started job is a
    // plain device_error.
    const std::vector<Row> rows = {
        {"success with result file", written, false, "success", A::Finalize},
        {"cancelled, output none", disabled, false, "success", A::Finalize},
        {"success without result file is no success", make(S::Success), false, "other_failure", A::ErrorFolder},
        {"unclassified after a mutation waits", mutated(make(S::Success)), false, "other_failure", A::WaitForOperator},
        {"invalid job file", make(S::ValidationFailed), false, "invalid_inp", A::InvalidInput},
        {"keep-alive past the limit", stillWorking, false, "indeterminate_device_still_working", A::WaitForOperator},
        {"lost after a mutation", mutated(make(S::Unknown)), false, "ambiguous_post_mutation", A::WaitForOperator},
        {"Z report due at any command", atCommand(mutated(withCode(make(S::ExecutionFailed), -111024)), 49), false,
         "z_report_required", A::WaitForRegisterBlock},
        {"72-hour block at 48", atCommand(withCode(make(S::ExecutionFailed), -110210), 48), false, "mev_blocked_72h",
         A::WaitForRegisterBlock},
        {"72-hour block without a command, nothing sent", withCode(make(S::IdentityFailed), -110210), false,
         "mev_blocked_72h", A::WaitForRegisterBlock},
        {"72-hour code at another command", atCommand(withCode(started(make(S::ExecutionFailed)), -110210), 74), false,
         "device_error", A::ErrorFolder},
        {"empty tax-link data at 48", atCommand(withCode(make(S::ExecutionFailed), -110204), 48), false,
         "nap_empty_data", A::WaitForOperator},
        {"refusal without code before a mutation", refusedBefore, false, "device_refused_no_error_code",
         A::ErrorFolder},
        {"refusal without code after a mutation", refusedAfter, false, "device_refused_no_error_code",
         A::WaitForOperator},
        {"identity failed, nothing else", make(S::IdentityFailed), true, "identity_or_connection_before_mutation",
         A::RetryBeforeMutation},
        {"identity failed with code 0", withCode(make(S::IdentityFailed), 0), true,
         "identity_or_connection_before_mutation", A::RetryBeforeMutation},
        {"other device code, nothing mutating", withCode(make(S::IdentityFailed), -100001), false, "device_error",
         A::ErrorFolder},
        {"execution failed before it started", make(S::ExecutionFailed), true, "deterministic_rejection_no_mutation",
         A::ErrorFolder},
        {"unknown before it started", make(S::Unknown), false, "other_failure", A::ErrorFolder},
        {"execution failed after a mutation", mutated(make(S::ExecutionFailed)), false,
         "failure_after_possible_open_receipt", A::WaitForOperator},
        {"refused by the processor", make(S::Refused), false, "other_failure", A::ErrorFolder},
    };
    // Each code has one category, which decides the mutation safety that a
    // kept job's record shows the operator.
    using C = JobOutcomeCategory;
    // Categories are coarser than codes: z_report_required and mev_blocked_72h share
    // RegisterBlock. nap_empty_data counts as FailedAfterPossibleOpen although its row has no
    // mutation flag set.
    const std::map<std::string, JobOutcomeCategory> categoryOfCode = {
        {"invalid_inp", C::InvalidInput},
        {"identity_or_connection_before_mutation", C::ConnectionBeforeMutation},
        {"device_error", C::DeviceErrorBeforeMutation},
        {"device_refused_no_error_code", C::RefusedWithoutErrorCode},
        {"z_report_required", C::RegisterBlock},
        {"mev_blocked_72h", C::RegisterBlock},
        {"deterministic_rejection_no_mutation", C::RejectedBeforeMutation},
        {"nap_empty_data", C::FailedAfterPossibleOpen},
        {"failure_after_possible_open_receipt", C::FailedAfterPossibleOpen},
        {"ambiguous_post_mutation", C::AmbiguousAfterMutation},
        {"indeterminate_device_still_working", C::DeviceStillWorking},
        {"success", C::Success},
        {"other_failure", C::OtherFailure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Being retryable does not settle the action: "execution failed before it started" is
        // retryable, yet its action is ErrorFolder.
        EXPECT_EQ(core::canRetryBeforeMutation(row.result), row.retryable);
        const JobOutcome o = classifyJobOutcome(row.result);
        EXPECT_EQ(o.code, row.code);
        EXPECT_EQ(o.action, row.action);
        // The lookup uses the row's expected code and not o.code, so a wrong code shows up as a
        // mismatch above and the loop goes on to the next row.
        EXPECT_EQ(o.category, categoryOfCode.at(row.code));
    }
    // An outcome that no rule has filled in must not read as a success.
    EXPECT_EQ(JobOutcome{}.category, C::OtherFailure);
}

TEST(JobOutcome, RetryWaitsGrowToAMinuteAndStayThere) {
    // The index counts from 0: index 0 waits 5 seconds, index 3 reaches 60, and later ones stay
    // there.
    const std::vector<std::int32_t> expected = {5, 15, 30, 60, 60, 60};
    for (std::uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(preMutationRetryWaitSeconds(i), expected[i]) << i;
    // An index far beyond the steps must still give the last wait.
    EXPECT_EQ(preMutationRetryWaitSeconds(1000000), 60);
}

// With an empty jobId and message the line falls back to "unknown" and "connection failed". The
// attempt printed is the index plus one, and the wait comes from the same index: 4 gives attempt=5
// and waitSeconds=60.
TEST(JobOutcome, RetryLineNamesJobAttemptWaitAndError) {
    RealJobResult r;
    EXPECT_EQ(preMutationRetryLine(r, 0),
              "pre-mutation connection retry jobId=unknown attempt=1 waitSeconds=5 connectionError=connection failed "
              "mutationStarted=no");
    r.jobId = "job-1-2";
    r.message = "TCP connect failed";
    EXPECT_EQ(preMutationRetryLine(r, 4),
              "pre-mutation connection retry jobId=job-1-2 attempt=5 waitSeconds=60 connectionError=TCP connect failed "
              "mutationStarted=no");
}

}  // namespace
}  // namespace zlv::app

namespace zlv::app {
namespace {

// A refusal of the job's first fiscal command proves nothing changed unless
// the register may act on that code all the same (empty tax-link data).
TEST(JobOutcome, ARefusalAtTheFirstFiscalCommandProvesNothingChangedOnlyWhereTheCodeSaysSo) {
    // The last case repeats code -102002 from the first with firstRefused off, and the proof is
    // gone. A first refusal whose code was not read still proves it; -110204 is the exception
    // here.
    const struct {
        const char* name;
        bool firstRefused;
        bool codeKnown;
        std::int32_t code;
        bool proves;
    } cases[] = {
        {"wrong operator password", true, true, -102002, true},
        {"Z report refused", true, true, -111016, true},
        {"empty tax-link data", true, true, -110204, false},
        {"refusal without a code read", true, false, 0, true},
        {"not the first fiscal command", false, true, -102002, false},
    };
    for (const auto& c : cases) {
        RealJobResult r = make(RealJobFinalStatus::ExecutionFailed);
        // Set in each case, so a sent mutation command alone does not rule the proof out;
        // firstMutationRefused and the code decide.
        r.mutationCommandSent = true;
        r.firstMutationRefused = c.firstRefused;
        r.failedDeviceResultCodeKnown = c.codeKnown;
        r.failedDeviceResultCode = c.code;
        EXPECT_EQ(refusalProvesNothingChanged(r), c.proves) << c.name;
    }
}

TEST(JobFailureDeviceText, CodeCommandAndWhyNoRetry) {
    core::RealJobResult r;
    r.failedDeviceResultCodeKnown = true;
    r.failedDeviceResultCode = -111016;
    r.hasFailedCommandCode = true;
    r.failedCommandCode = 56;
    EXPECT_EQ(jobFailureDeviceText(r),
              "device error -111016 (no catalog entry) on DATECS command 56; the device answered and refused, so no "
              "connection retry applies");
    // failedCommandCode still holds 56 here, so the text must go by the flag and leave the command
    // out.
    r.hasFailedCommandCode = false;
    EXPECT_EQ(
        jobFailureDeviceText(r),
        "device error -111016 (no catalog entry); the device answered and refused, so no connection retry applies");
    // The outcome "device_error" carries it.
    r.finalStatus = core::RealJobFinalStatus::ExecutionFailed;
    // The message is compared with the text for the same result, so the operator reads the code
    // and the reason for no retry in the outcome itself.
    const JobOutcome outcome = classifyJobOutcome(r);
    EXPECT_EQ(outcome.code, "device_error");
    EXPECT_EQ(outcome.message, jobFailureDeviceText(r));
}

}  // namespace
}  // namespace zlv::app
