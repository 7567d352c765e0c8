// Today's counters after a restart, in every log mode: jobs run through the
// real pipeline (against the simulated register) leave their records where
// the mode puts them, and the start-up count finds them there.

#include <gtest/gtest.h>

#include "core/shell/todays_jobs.h"
#include "tests/core/pipeline/pipeline_harness.h"

namespace zlv::pipeline_test {
namespace {

// Each run is a job of its own, with its own id (a job kept and run again
// keeps its id and counts once).
RealJobResult runBridgeJob(SimJob& job, const std::string& name, core::LogMode mode) {
    static int runs = 0;
    job.copyExample(name);
    RealJobRequest r = job.request(name);
    r.jobId = "job-restart-" + std::to_string(++runs);
    r.origin = core::kRealJobOriginFolderBridge;
    r.logMode = mode;
    return job.run(r);
}

TEST(TodaysJobsRestart, CountersComeBackInEveryLogMode) {
    struct Case {
        const char* name;
        std::vector<core::LogMode> modes;  // one job per entry, in order
    };
    const Case cases[] = {
        {"normal", {core::LogMode::Normal, core::LogMode::Normal}},
        {"full", {core::LogMode::Full, core::LogMode::Full}},
        {"switched during the day", {core::LogMode::Normal, core::LogMode::Full}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimJob job;
        // The first job of each case succeeds, the second is refused by the
        // register at its sale and fails.
        for (std::size_t i = 0; i < c.modes.size(); ++i) {
            if (i == 1) job.control("fault cmd=49 action=error code=-111016");
            const RealJobResult result = runBridgeJob(job, "cash_sale_units.inp", c.modes[i]);
            EXPECT_EQ(result.finalStatus == core::RealJobFinalStatus::Success, i == 0);
        }
        const fs::path logs = job.dir() / "logs";
        const std::string appLog = core::pathToUtf8(logs / "zelvane_app.log");
        EXPECT_EQ(shell::loadTodaysJobCounts(appLog, logs, job.clock()), (shell::TodaysJobCounts{2, 1, 0, 1}));
    }
}

// A command-line job in Full mode is not one of the bridge's jobs.
TEST(TodaysJobsRestart, FullLogOfOtherOriginsDoesNotCount) {
    SimJob job;
    job.copyExample("cash_sale_units.inp");
    RealJobRequest r = job.request("cash_sale_units.inp");
    r.logMode = core::LogMode::Full;
    ASSERT_EQ(job.run(r).finalStatus, core::RealJobFinalStatus::Success);
    const fs::path logs = job.dir() / "logs";
    ASSERT_TRUE(fs::exists(logs / shell::todaysFullJobLogName(job.clock())));
    EXPECT_EQ(shell::loadTodaysJobCounts(core::pathToUtf8(logs / "zelvane_app.log"), logs, job.clock()),
              shell::TodaysJobCounts{});
}

}  // namespace
}  // namespace zlv::pipeline_test
