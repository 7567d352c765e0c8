// The rules that turn a finished run into an outcome, without a register:
// final status, exit code, the result record, the pre-mutation retry test
// and the command-line report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pipeline/real_job.h"
#include "core/pipeline/real_job_pipeline.h"

namespace zlv::core {
namespace {

using S = RealJobFinalStatus;
using X = DirectExecutionStatus;

// Reduces what a run leaves behind to a status, an exit code, a result record and a printed
// report, with structs filled by hand in place of a live run. A table row passes through runOf
// into a RealJobRun; its status and exit code are checked there and again in the RealJobResult
// that realJobResultFromRun derives. The later tests enter further along: one fills a RealJobRun
// to follow its failure fields into the record, and the others fill a RealJobResult for the retry
// rule and the report text. The tests share no state.
TEST(RealJobRecords, JoinPlanMessages) {
    EXPECT_EQ(joinPlanMessages({}), "");
    EXPECT_EQ(joinPlanMessages({"a"}), "a");
    EXPECT_EQ(joinPlanMessages({"a", "b", "c"}), "a; b; c");
    // Three messages are printed and the rest are counted: four leave one over, five leave two.
    // Exactly three must show no suffix, so this row pins the boundary.
    EXPECT_EQ(joinPlanMessages({"a", "b", "c", "d"}), "a; b; c (+1 more)");
    EXPECT_EQ(joinPlanMessages({"a", "b", "c", "d", "e"}), "a; b; c (+2 more)");
}

// A run that got as far as the flags say.
struct RunCase {
    const char* name;
    // The flags follow the stages of a run, and the rows fill them by position. Swapping two
    // neighbouring bools still compiles and silently turns a row into a different case.
    bool confirmed, validationOk, identityOk, executionStarted, outputWritten, disabledByMode;
    // Stays Unknown in the rows that never start execution, so it can decide the outcome only
    // together with executionStarted.
    X execution;
    bool executionConfirmed;  // the execution record's own confirmed flag
    bool anyCommandSent;
    // Separates the identity failures, but not alone: sent with errors exits 1, while sent without
    // errors, or not sent at all, exits 10.
    bool identityCommandSent;
    bool hasErrors;
    S status;
    int exitCode;
};

// Sets just the fields named in the row; the rest of the run keeps its defaults, so a row cannot
// depend on state from the row before.
RealJobRun runOf(const RunCase& c) {
    RealJobRun run;
    run.confirmed = c.confirmed;
    run.validationOk = c.validationOk;
    run.identityOk = c.identityOk;
    run.executionStarted = c.executionStarted;
    run.outputWritten = c.outputWritten;
    run.outputDisabledByMode = c.disabledByMode;
    run.execution.finalStatus = c.execution;
    run.execution.confirmed = c.executionConfirmed;
    run.execution.anyCommandSent = c.anyCommandSent;
    // A device error is recorded only when a command went out. The two failed rows therefore
    // differ in both facts: exit 1 after sending, exit 10 with nothing sent.
    if (c.execution == X::Failed && c.anyCommandSent) {
        run.execution.failedStepClassification = DirectStepClassification::DeviceErr;
    }
    run.identity.commandSent = c.identityCommandSent;
    if (c.hasErrors) run.errors.push_back("e");
    return run;
}

TEST(RealJobRecords, FinalStatusAndExitCode) {
    // Rows follow the order of the stages, and the first stage that did not pass names the status.
    // A run stopped by confirmation, validation or planning exits 2. After a success, a missing
    // output file is accepted only if the mode disabled it: "mode none" exits 0, while the same
    // run without that flag becomes ExecutionFailed with 11. A cancelled run without its file is
    // treated the same way.
    const RunCase cases[] = {
        {"refused", false, false, false, false, false, false, X::Unknown, false, false, false, true, S::Refused, 2},
        {"invalid", true, false, false, false, false, false, X::Unknown, false, false, false, true, S::ValidationFailed,
         2},
        {"identity, port not opened", true, true, false, false, false, false, X::Unknown, false, false, false, true,
         S::IdentityFailed, 10},
        {"identity sent, no usable answer", true, true, false, false, false, false, X::Unknown, false, false, true,
         true, S::IdentityFailed, 1},
        {"identity without errors", true, true, false, false, false, false, X::Unknown, false, false, true, false,
         S::IdentityFailed, 10},
        {"plan failed", true, true, true, false, false, false, X::Unknown, false, false, true, true, S::ExecutionFailed,
         2},
        {"success", true, true, true, true, true, false, X::Success, true, true, true, false, S::Success, 0},
        {"success, mode none", true, true, true, true, false, true, X::Success, true, true, true, false, S::Success, 0},
        // Printed, but not answered: 11, never 1 (a caller that prints again
        // on a failure would print the receipt twice).
        {"success, result file not written", true, true, true, true, false, false, X::Success, true, true, true, true,
         S::ExecutionFailed, 11},
        {"cancelled", true, true, true, true, true, false, X::Cancelled, true, true, true, false, S::Cancelled, 0},
        {"cancelled, no file", true, true, true, true, false, false, X::Cancelled, true, true, true, false,
         S::ExecutionFailed, 11},
        {"unknown", true, true, true, true, true, false, X::Unknown, true, true, true, true, S::Unknown, 11},
        {"failed after sending", true, true, true, true, true, false, X::Failed, true, true, true, true,
         S::ExecutionFailed, 1},
        {"failed, nothing sent", true, true, true, true, true, false, X::Failed, true, false, true, true,
         S::ExecutionFailed, 10},
    };
    for (const RunCase& c : cases) {
        const RealJobRun run = runOf(c);
        EXPECT_EQ(run.finalStatus(), c.status) << c.name;
        EXPECT_EQ(run.exitCode(), c.exitCode) << c.name;
        // The record must give the same answer as the run, so that a caller may read either one.
        const RealJobResult r = realJobResultFromRun(run);
        EXPECT_EQ(r.finalStatus, c.status) << c.name;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    }
}

TEST(RealJobRecords, ResultFromRun) {
    RealJobRun run;
    run.confirmed = run.validationOk = run.identityOk = true;
    run.jobId = "job-5-1";
    run.identity.model = "DP-25X";
    run.execution.anyMutationCommandSent = true;
    // A non-zero command code is what marks a failure as recorded; the end of this test sets it to
    // 0 and the other failure fields drop out.
    run.execution.failedCommandCode = 49;
    run.execution.failedDeviceResultCode = -111016;
    run.execution.failedDeviceResultCodeKnown = true;
    run.execution.failedSourceLineIndex = 1;
    // Two steps come from the same S command. The sale carries line index 1, the index recorded
    // above as failed, and its command has to surface as failedLegacyCommand.
    DirectPlanStepResult open;
    open.ok = true;
    open.sourceLegacyCommand = "S";
    DirectPlanStepResult sale;
    sale.sourceLegacyCommand = "S";
    sale.sourceLineIndex = 1;
    run.execution.steps = {open, sale};
    for (const CashOperation cash : {CashOperation::None, CashOperation::CashIn, CashOperation::CashOut}) {
        run.cashOperation = cash;
        EXPECT_EQ(realJobResultFromRun(run).cashOperation, cash);
    }
    // Sent a mutating command only once execution had started.
    EXPECT_FALSE(realJobResultFromRun(run).mutationCommandSent);
    // Nothing else changes between the two conversions, so this flag alone turns
    // mutationCommandSent from false to true.
    run.executionStarted = true;
    const RealJobResult r = realJobResultFromRun(run);
    EXPECT_TRUE(r.mutationCommandSent);
    EXPECT_EQ(r.model, "DP-25X");
    EXPECT_EQ(r.failedLegacyCommand, "S");
    EXPECT_EQ(r.failedCommandCode, 49);
    EXPECT_TRUE(r.hasFailedCommandCode);
    EXPECT_EQ(r.failedDeviceResultCode, -111016);
    EXPECT_TRUE(r.failedDeviceResultCodeKnown);

    // No failure recorded: the failure fields stay at their defaults.
    run.execution.failedCommandCode = 0;
    // The run still holds -111016 and its known flag here. The record leaves them out because the
    // command code is 0, so stale device details cannot appear as a failure.
    const RealJobResult clean = realJobResultFromRun(run);
    EXPECT_EQ(clean.failedLegacyCommand, "");
    EXPECT_FALSE(clean.failedDeviceResultCodeKnown);
}

TEST(RealJobRecords, RetryBeforeMutation) {
    struct Case {
        const char* name;
        S status;
        bool executionStarted, mutationSent, codeKnown;
        // Blocks a retry only when it is known and non-zero: a known 0 still allows one, -111016
        // does not.
        int code;
        bool refusedNoCode, stillWorking;
        bool retry;
    };
    // A retry needs a status that permits it and no sign that the device acted or answered with a
    // refusal. Unknown permits it only once execution has started, whereas ExecutionFailed permits
    // it before the start as well. The refused and still-working rows would otherwise qualify, so
    // they show that either flag is enough to block.
    const Case cases[] = {
        {"identity failed", S::IdentityFailed, false, false, false, 0, false, false, true},
        {"identity failed, known code 0", S::IdentityFailed, false, false, true, 0, false, false, true},
        {"identity failed, device code", S::IdentityFailed, false, false, true, -111016, false, false, false},
        {"execution failed before start", S::ExecutionFailed, false, false, false, 0, false, false, true},
        {"execution failed, nothing mutating", S::ExecutionFailed, true, false, false, 0, false, false, true},
        {"execution failed after a mutation", S::ExecutionFailed, true, true, false, 0, false, false, false},
        {"unknown, started", S::Unknown, true, false, false, 0, false, false, true},
        {"unknown, not started", S::Unknown, false, false, false, 0, false, false, false},
        {"refused without a code", S::ExecutionFailed, true, false, false, 0, true, false, false},
        {"still working", S::Unknown, true, false, false, 0, false, true, false},
        {"validation failed", S::ValidationFailed, false, false, false, 0, false, false, false},
        {"success", S::Success, true, true, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        RealJobResult r;
        r.finalStatus = c.status;
        r.executionStarted = c.executionStarted;
        r.mutationCommandSent = c.mutationSent;
        r.failedDeviceResultCodeKnown = c.codeKnown;
        r.failedDeviceResultCode = c.code;
        r.deviceRefusedWithoutErrorCode = c.refusedNoCode;
        r.deviceStillWorking = c.stillWorking;
        EXPECT_EQ(canRetryBeforeMutation(r), c.retry) << c.name;
    }
}

TEST(RealJobRecords, CommandLineReport) {
    RealJobResult r;
    r.jobId = "job-1-1";
    r.inputPath = "in.inp";
    r.outputPath = "out.out";
    r.validationOk = true;
    r.finalStatus = S::IdentityFailed;
    r.message = "device identity resolution failed";
    r.errors = {"no response bytes received for command 90"};
    // Compared as one string, so line order and wording are fixed. The status is printed as its
    // number, 4 for IdentityFailed, so renumbering the enum changes the report. An empty device
    // number keeps its line, an empty warning list prints "- none", and the unset model and log
    // path print nothing.
    EXPECT_EQ(formatRealJobReport(r),
              "DATECS real job\njobId=job-1-1\ninputPath=in.inp\noutputPath=out.out\nvalidationOk=yes\n"
              "identityReadOk=no\noutDeviceNumber=\nexecutionStarted=no\noutputWritten=no\nfinalStatus=4\n"
              "message=device identity resolution failed\nErrors:\n- no response bytes received for command 90\n"
              "Warnings:\n- none\n");
    r.model = "DP-25X";
    r.fullLifecycleLogPath = "logs/job_full_20260314.log";
    r.fullLifecycleLogWritten = true;
    const std::string report = formatRealJobReport(r);
    EXPECT_NE(report.find("outDeviceNumber=\nmodel=DP-25X\nexecutionStarted=no\n"), std::string::npos);
    // The log lines sit between outputWritten and finalStatus, and appear once the path is set.
    EXPECT_NE(report.find("outputWritten=no\nfullLifecycleLogPath=logs/job_full_20260314.log\n"
                          "fullLifecycleLogWritten=yes\nfinalStatus=4\n"),
              std::string::npos);
}

}  // namespace
}  // namespace zlv::core
