#pragma once
// The tray application's state without a window: what the main window
// shows and the operator's dialogs decide. The Win32 layer owns one
// ShellModel, forwards window messages and bridge events to it and carries
// out what it asks through ShellEffects.
//
// Later parts of the application add their state and operations here; all
// of them run on the GUI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/jobstore/job_record.h"
#include "core/shell/check_result_dialogs.h"
#include "core/shell/main_window_layout.h"
#include "core/shell/main_window_snapshot.h"
#include "core/shell/main_window_status.h"
#include "core/shell/message_overlay.h"
#include "core/shell/shell_effects.h"
#include "core/shell/todays_jobs.h"
#include "core/shell/unfinished_jobs.h"

namespace zlv::shell {

struct MainWindowStatus {
    bool armed = false;
    bool jobInProgress = false;
    std::string currentJobName;
    DeviceSummary device;
    LastJobRecord lastJob;
    std::int32_t jobsFinished = 0;
    std::int32_t jobsSucceeded = 0;
    std::int32_t jobsCancelled = 0;
    std::int32_t jobsFailed = 0;
};

class ShellModel {
public:
    ShellModel(ShellEffects& effects, std::string language) : effects_(effects), language_(std::move(language)) {}

    ShellEffects& effects() { return effects_; }
    const std::string& language() const { return language_; }
    void setLanguage(std::string language) { language_ = std::move(language); }

    MainWindowStatus status;
    std::string blockReasonCode;
    std::string blockReasonDetail;
    std::vector<std::string> advisoryReasons;
    std::int32_t advisoryCardKind = 0;  // 1 Z report required, 2 check the open receipt
    std::int32_t postZOfferPhase = 0;   // 0 Idle, 1 AwaitingClearConfirmation, 2 ClearConfirmed
    std::int32_t staleClaimCount = 0;
    bool recoveryAttention = false;
    std::int32_t unresolvedRecoveryCount = 0;
    std::optional<core::WaitingJobState> waitingJob;
    std::int32_t preservedCheckVerdict = 0;
    bool preservedCheckRunning = false;
    MessageOverlayState overlay;
    ClockDriftNoticeOnce clockNotice;
    MainWindowLayout layout;

    // ---- Unfinished jobs, recovery card and exit (operator_actions.h) ----
    std::vector<UnfinishedJobEntry> unfinishedJobs;  // staleClaimCount is its length
    bool unfinishedJobsListShown = false;
    std::u16string unfinishedJobsNotice;
    bool recoveryCardShown = false;
    float recoveryCardScroll = 0;
    float recoveryCardMaxScroll = 0;
    bool exitAfterJob = false;     // the operator chose to wait for the running job
    bool shutdownPending = false;  // Windows shuts down or the user signs out
    std::string lastNotifiedBlockReason;
    // ---- end of unfinished jobs ----

    // Start-up: today's four counters from the application log.
    void loadTodaysJobSummary(std::string_view appLogPathUtf8);

    MainWindowStatusSnapshot statusSnapshot() const;
    // Recomputes the layout for a client width in DIPs and returns the
    // height the window needs.
    float relayout(float clientWidthDip);

private:
    ShellEffects& effects_;
    std::string language_;
};

}  // namespace zlv::shell
