#include "core/shell/shell_model.h"

namespace zlv::shell {

void ShellModel::loadTodaysJobSummary(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder) {
    const TodaysJobCounts counts = loadTodaysJobCounts(appLogPathUtf8, jobLogFolder, effects_.clock());
    status.jobsFinished = counts.finished;
    status.jobsSucceeded = counts.succeeded;
    status.jobsCancelled = counts.cancelled;
    status.jobsFailed = counts.failed;
}

}  // namespace zlv::shell
