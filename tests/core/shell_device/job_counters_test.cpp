// The main window's job counters while the tray runs, on the simulated
// register: each job counts once, by its final outcome, so that the figures
// are at every step the ones a start reads back from the job log. A sale
// prints, a second one is kept for the operator, and the kept sale is then
// printed or given up by each of the roads the window offers.

#include "tests/core/shell_device/shell_on_sim.h"

#include <ostream>

#include "core/shell/stop_notice.h"
#include "core/shell/todays_jobs.h"

namespace zlv::shell {
// For the expectations' messages.
void PrintTo(const TodaysJobCounts& c, std::ostream* os) {
    *os << c.finished << " processed / " << c.succeeded << " successful / " << c.cancelled << " cancelled / "
        << c.failed << " errors";
}
}  // namespace zlv::shell

namespace shell_sim_test {
namespace {

using zlv::app::BridgeEventKind;
using zlv::shell::TodaysJobCounts;

constexpr const char* kSale = "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n";

struct JobCounters : ShellOnSim {
    void SetUp() override {
        connectToSim();
        model.configPath = dir / "Zelvane.ini";
        model.bridge.startWorker();
        model.startProcessing(false);
        ASSERT_TRUE(model.status.armed);
    }
    // The counters as the window shows them.
    TodaysJobCounts shown() const {
        return {model.status.jobsFinished, model.status.jobsSucceeded, model.status.jobsCancelled,
                model.status.jobsFailed};
    }
    // The counters a start of the tray would show now: read back from the
    // job log, whose records the job runs date by the system's clock.
    TodaysJobCounts afterARestart() {
        fx.fixedClock.set(std::chrono::system_clock::now());
        return zlv::shell::loadTodaysJobCounts(zlv::core::pathToUtf8(dir / "logs" / "zelvane_app.log"), dir / "logs",
                                               fx.fixedClock);
    }
    // The tray starts again: its counters come from the job log.
    void restartTheCounters() {
        fx.fixedClock.set(std::chrono::system_clock::now());
        model.loadTodaysJobSummary(zlv::core::pathToUtf8(dir / "logs" / "zelvane_app.log"), dir / "logs");
    }
    std::size_t count(BridgeEventKind kind) {
        std::size_t n = 0;
        for (const auto& e : eventsSoFar()) n += e.kind == kind;
        return n;
    }
    bool waitFor(BridgeEventKind kind, std::size_t n) {
        return stepUntil([&] { return count(kind) >= n; }, 400);
    }
    // Hands the bridge's events to the window, as its message loop does.
    void handleEvents() {
        const auto events = eventsSoFar();
        for (std::size_t i = handled; i < events.size(); ++i) model.handleBridgeEvent(events[i]);
        handled = events.size();
    }
    void printASale(const std::string& name) {
        const std::size_t before = count(BridgeEventKind::SourceDeleted);
        zlv::test::writeFileBytes(input() / name, kSale);
        ASSERT_TRUE(waitFor(BridgeEventKind::SourceDeleted, before + 1));
        ASSERT_TRUE(stepUntil([&] { return !model.bridge.jobInProgress(); }));
        handleEvents();
    }
    // A sale the register refuses, kept for the operator; its stop notice is
    // answered with "Later" / "Leave stopped".
    void keepASale(const std::string& name, std::int32_t noticeAnswer) {
        const std::size_t before = count(BridgeEventKind::NeedsOperator);
        zlv::test::writeFileBytes(input() / name, kSale);
        ASSERT_TRUE(waitFor(BridgeEventKind::NeedsOperator, before + 1));
        fx.answers = {noticeAnswer};
        handleEvents();
        ASSERT_EQ(filesIn(recovery()).size(), 1u);
    }
    void takeTheZReport() {
        const std::size_t before = count(BridgeEventKind::QueuedCommandOutcome);
        actions.requestTrayReport(true, false);
        ASSERT_TRUE(waitFor(BridgeEventKind::QueuedCommandOutcome, before + 1));
        fx.answers = {zlv::ui::kMessageBoxOk};
        handleEvents();
        ASSERT_EQ(sim.reg().journal().count("report-z"), 1u);
    }
    // Waits until the kept sale printed and left the store.
    void waitUntilTheKeptSalePrinted() {
        ASSERT_TRUE(stepUntil([&] { return sim.reg().journal().count("receipt-close") == 2; }, 400));
        ASSERT_TRUE(stepUntil([&] { return !model.bridge.jobInProgress() && filesIn(recovery()).empty(); }, 400));
        handleEvents();
    }
    std::size_t handled = 0;
};

enum class Road { ZReportThenStart, ZReportThenStartAfterARestart, MovedToError, CheckAgainAfterTheTaxLink };

struct RoadCase {
    const char* name;
    Road road;
    TodaysJobCounts atTheEnd;
};

struct JobCounterRoads : JobCounters, ::testing::WithParamInterface<RoadCase> {};

TEST_P(JobCounterRoads, EachJobCountsOnceByItsFinalOutcomeAsARestartCountsIt) {
    const RoadCase& c = GetParam();
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shown(), (TodaysJobCounts{}));
    printASale("first.txt");
    EXPECT_EQ(shown(), (TodaysJobCounts{1, 1, 0, 0}));
    EXPECT_EQ(shown(), afterARestart());

    if (c.road == Road::CheckAgainAfterTheTaxLink) {
        sim.control("set tax-link offline");
        sim.control("set tax-link-last-sync 2000-01-01T00:00:00");
        keepASale("second.txt", zlv::shell::kMevNoticeLater);
    } else {
        sim.control("set shift-opened-at 2000-01-01T00:00:00");
        keepASale("second.txt", 103);  // "Leave stopped"
    }
    // Kept: one job printed, one counted as an error, as the job log has
    // them.
    EXPECT_EQ(shown(), (TodaysJobCounts{2, 1, 0, 1}));
    EXPECT_EQ(shown(), afterARestart());
    if (c.road == Road::ZReportThenStartAfterARestart) {
        restartTheCounters();
        EXPECT_EQ(shown(), (TodaysJobCounts{2, 1, 0, 1}));
    }

    switch (c.road) {
        case Road::ZReportThenStart:
        case Road::ZReportThenStartAfterARestart:
            takeTheZReport();
            model.startProcessing(false);
            ASSERT_TRUE(model.status.armed) << model.blockReasonCode;
            waitUntilTheKeptSalePrinted();
            break;
        case Road::MovedToError:
            takeTheZReport();
            actions.showUnfinishedJobs();
            ASSERT_TRUE(model.recoveryCardShown);
            actions.startPreservedReceiptCheck();
            fx.answers = {zlv::ui::kMessageBoxYes};
            actions.movePreservedJobToError(true);
            ASSERT_EQ(filesIn(error()), (std::vector<std::string>{"second.txt"}));
            stepUntil([&] { return !model.bridge.busy(); });
            handleEvents();
            break;
        case Road::CheckAgainAfterTheTaxLink:
            sim.control("set tax-link online");
            actions.mevCheckAgain();
            waitUntilTheKeptSalePrinted();
            break;
    }
    EXPECT_EQ(shown(), c.atTheEnd);
    EXPECT_EQ(shown(), afterARestart());
    // And a start after all this shows the same.
    restartTheCounters();
    EXPECT_EQ(shown(), c.atTheEnd);
}

const RoadCase kRoads[] = {
    {"kept for a due Z report, printed after the Z report and Start", Road::ZReportThenStart, {2, 2, 0, 0}},
    {"the same with the tray started again while the sale was kept", Road::ZReportThenStartAfterARestart, {2, 2, 0, 0}},
    {"kept for a due Z report, moved to the error folder by the operator", Road::MovedToError, {2, 1, 0, 1}},
    {"kept for the tax link's 72-hour block, printed by Check again", Road::CheckAgainAfterTheTaxLink, {2, 2, 0, 0}},
};

std::string roadName(const ::testing::TestParamInfo<RoadCase>& info) {
    const char* names[] = {"ZReportThenStart", "ZReportThenStartAfterARestart", "MovedToError",
                           "CheckAgainAfterTheTaxLink"};
    return names[static_cast<int>(info.param.road)];
}

INSTANTIATE_TEST_SUITE_P(KeptSales, JobCounterRoads, ::testing::ValuesIn(kRoads), roadName);

// A kept job's open receipt stops the next claims with a notice naming that
// job: the job was counted when it was kept and is not counted again.
TEST_F(JobCounters, TheNoticeOfAKeptJobsOpenReceiptCountsNoJob) {
    printASale("first.txt");
    zlv::app::BridgeEvent notice;
    notice.kind = BridgeEventKind::NeedsOperator;
    notice.fileName = "second.txt";
    notice.message = "open_receipt";
    for (int i = 0; i < 2; ++i) model.handleBridgeEvent(notice);
    EXPECT_EQ(shown(), (TodaysJobCounts{1, 1, 0, 0}));
    EXPECT_EQ(shown(), afterARestart());
}

}  // namespace
}  // namespace shell_sim_test
