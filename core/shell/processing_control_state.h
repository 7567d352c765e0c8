#pragma once
// The records of processing control that ShellModel's operations use: the
// last check before arming, and what the unfinished-jobs part of the shell
// supplies to it.

#include <cstdint>
#include <functional>
#include <string>

#include "core/bridge/bridge_event.h"
#include "core/jobstore/job_record.h"
#include "core/shell/recovery_card.h"  // PreservedReceiptVerdict

namespace zlv::shell {

// What the last check before arming found.
enum class ArmGateStatus : std::int32_t {
    MayArm = 0,
    OpenReceiptBlocks = 1,  // an open receipt of this register blocks
    JobStoreUnavailable = 2,
};

// When a read-only receipt check began, as the bridge counts its job runs:
// the check tells about a job only when no job ran then or since.
struct ReceiptCheckMoment {
    std::uint64_t jobRunsBegun = 0;
    bool noJobRunning = true;
};

// The key a receipt check's verdict is kept under: the job id, else its
// input name.
std::string receiptCheckJobKey(const core::WaitingJobState& job);

// The last check before arming.
struct ArmGateResult {
    ArmGateStatus status = ArmGateStatus::MayArm;
    bool allowed = true;
    bool openReceiptBlock = false;
    std::string code;     // "", "open_receipt" or "job_store_unavailable"
    std::string jobName;  // the original input name of the job concerned
};

// Operations of the unfinished-jobs part of the shell that processing
// control calls; each may be left empty (nothing happens).
struct ProcessingRecoveryHooks {
    // After an admission read the register's receipt state.
    std::function<void(const std::string& ecc, PreservedReceiptVerdict verdict)> autoResolveRecoveryJobs;
    // The unfinished-jobs state from the job store and the stale claims.
    std::function<void()> refreshUnfinishedJobs;
    // The same, read on a worker thread; the function runs once the model
    // has the result. Empty: the refresh above runs at once.
    std::function<void(std::function<void()>)> refreshUnfinishedJobsInBackground;
    // Opens the unfinished-jobs view.
    std::function<void()> showUnfinishedJobs;
    // The stop notice of a job that needs the operator (no mutation).
    std::function<void(const app::BridgeEvent&)> showStopNotice;
    // Before the operator's Start and at the program's start: the notice of
    // a job that waits for the operator comes first; false when the start
    // is not to go on.
    std::function<bool()> offerWaitingJobBeforeStart;
    // Whether the program may exit now (the exit guard); without the hook it may.
    std::function<bool()> confirmExitAllowed;
};

}  // namespace zlv::shell
