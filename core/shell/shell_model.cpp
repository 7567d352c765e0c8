/*
 * Start-up sets the four job counters in the status from the day's tally, and each later outcome
 * moves them by the change it makes there.
 */
#include "core/shell/shell_model.h"

#include "core/logs/job_lifecycle_log.h"

namespace zlv::shell {

void ShellModel::loadTodaysJobSummary(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder) {
    todaysJobs = loadTodaysJobTally(appLogPathUtf8, jobLogFolder, effects_.clock());
    const TodaysJobCounts& counts = todaysJobs.counts();
    status.jobsFinished = counts.finished;
    status.jobsSucceeded = counts.succeeded;
    status.jobsCancelled = counts.cancelled;
    status.jobsFailed = counts.failed;
}

void ShellModel::countJobOutcome(std::string_view jobId, core::RealJobFinalStatus finalStatus) {
    // A copy, because a reference could follow the tally through count() and leave every
    // difference zero.
    const TodaysJobCounts before = todaysJobs.counts();
    todaysJobs.count(jobId, jobOutcomeKindOf(core::finalStatusName(finalStatus)));
    const TodaysJobCounts& after = todaysJobs.counts();
    // A job first counted as failed that now succeeds leaves finished unchanged, adds one to
    // succeeded and takes one from failed.
    status.jobsFinished += after.finished - before.finished;
    status.jobsSucceeded += after.succeeded - before.succeeded;
    status.jobsCancelled += after.cancelled - before.cancelled;
    status.jobsFailed += after.failed - before.failed;
}

}  // namespace zlv::shell
