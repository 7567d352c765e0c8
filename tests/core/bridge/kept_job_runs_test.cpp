// Which kept job runs again, and after which checks: a store that is not
// clear or a folder that fails its check pauses the bridge and nothing runs;
// the jobs kept for a due Z report run in order until one does not print.

#include <gtest/gtest.h>

#include "core/bridge/kept_job_runs.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using core::JobStoreRecord;

// The reason code is what sets this record apart: the first test puts it behind a Z report record
// and expects it alone to run.
JobStoreRecord blocked72h(const std::string& name) {
    JobStoreRecord r;
    r.originalInputName = name;
    r.reasonCode = "mev_blocked_72h";
    return r;
}

// The ECC decides whether the job belongs to the connected register. The rig connects "A1", so a
// record made with "B2" is passed over.
JobStoreRecord keptForZReport(const std::string& name, const std::string& ecc) {
    JobStoreRecord r;
    r.originalInputName = name;
    r.expectedEcc = ecc;
    r.reason = core::WaitingReason::ZReportRequired;
    r.reasonCode = r.currentStage = "z_report_required";
    r.mutationSafety = core::MutationSafety::NoMutationOccurred;
    r.datecsCommandCode = "48";
    return r;
}

core::JobStoreScan clearScan() {
    core::JobStoreScan scan;
    scan.status = core::JobStoreScanStatus::Clear;
    return scan;
}

// Drives the real KeptJobRuns and is also its host: the scan, the records and the result of each
// run are set by the test, and what was asked is written down. The listener and the runs object
// both point back into the rig, so a rig has to stay where it was built.
class RunsRig : public app::KeptJobRunsHost {
public:
    RunsRig() : publisher(clock) {
        // The folders exist on disk because they are checked before a run; the test below breaks
        // one of them to see the bridge pause.
        for (const char* folder : {"in", "out", "error", "logs"}) fs::create_directories(dir.path() / folder);
        core::AppSettings settings = core::defaultAppSettings();
        settings.inputFolder = core::pathToUtf8(dir.path() / "in");
        settings.outputFolder = core::pathToUtf8(dir.path() / "out");
        settings.errorFolder = core::pathToUtf8(dir.path() / "error");
        settings.logFolder = core::pathToUtf8(dir.path() / "logs");
        snapshot.updateSettings(settings, 1);
        snapshot.setJobStoreRoot(dir.path());
        snapshot.setConnectedEcc("A1");
        publisher.setListener([this](const BridgeEvent& e) { events.add(e); });
    }

    core::JobStoreScan inspectJobStore() override {
        ++inspections;
        return scan;
    }
    // The list does not shrink after a run, so a round has to move on through the records by
    // itself and not wait for a finished one to disappear.
    const std::vector<JobStoreRecord>& currentRecoveryRecords(const fs::path&) override { return records; }
    // The name is added before the count is compared, so failAtRun counts from 1 and its 0 never
    // matches. A disarming run still returns true, which leaves the armed flag as the only sign
    // that the round must end.
    bool runKeptJob(const fs::path& storeRoot, const JobStoreRecord& record, bool armOnSuccess) override {
        EXPECT_EQ(storeRoot, dir.path());
        ran.push_back(record.originalInputName);
        armedOnSuccess.push_back(armOnSuccess);
        if (disarmAfterRun) armed = false;
        return ran.size() != failAtRun;
    }

    test::TempDir dir;
    core::SteppedClock clock;
    EventLog events;
    app::BridgePublisher publisher;
    app::BridgeSnapshot snapshot;
    std::atomic<bool> armed{true};
    std::atomic<bool> stopRequested{false};
    core::JobStoreScan scan = clearScan();
    std::vector<JobStoreRecord> records;
    int inspections = 0;
    std::vector<std::string> ran;
    std::vector<bool> armedOnSuccess;
    std::size_t failAtRun = 0;  // none
    bool disarmAfterRun = false;
    // Stays last: it is built from the members above and must be destroyed before them.
    app::KeptJobRuns runs{publisher, snapshot, armed, stopRequested, *this};
};

TEST(KeptJobRuns, TheBlockedJobRunsOnlyAfterAClearStoreAndSoundFolders) {
    {
        RunsRig rig;
        // The Z report record comes first on purpose, so taking simply the first record would fail
        // here.
        rig.records = {keptForZReport("z.txt", "A1"), blocked72h("b.txt")};
        EXPECT_TRUE(rig.runs.recheckBlockedJob());
        EXPECT_EQ(rig.ran, (std::vector<std::string>{"b.txt"}));
        // A blocked job is run with arming on success, while the Z report round below passes
        // false.
        EXPECT_EQ(rig.armedOnSuccess, (std::vector<bool>{true}));
    }
    {
        SCOPED_TRACE("the store is not clear");
        RunsRig rig;
        rig.records = {blocked72h("b.txt")};
        rig.scan.status = core::JobStoreScanStatus::Blocked;
        rig.scan.message = "work cannot be listed";
        EXPECT_FALSE(rig.runs.recheckBlockedJob());
        EXPECT_TRUE(rig.ran.empty());
        EXPECT_FALSE(rig.armed.load());
        // Two events come out: one with the scan's own message behind a fixed prefix, and a pause
        // with a fixed code.
        EXPECT_EQ(rig.events.last(K::JobStoreBlocked).message,
                  "internal job store blocks FolderBridge: work cannot be listed");
        EXPECT_EQ(rig.events.last(K::Paused).message, "job_store_unavailable");
    }
    {
        SCOPED_TRACE("the error folder is a file");
        RunsRig rig;
        rig.records = {blocked72h("b.txt")};
        // The path still exists afterwards but is no folder, so a check for mere existence would
        // not notice it.
        fs::remove(rig.dir.path() / "error");
        test::writeFileBytes(rig.dir.path() / "error", "not a folder");
        EXPECT_FALSE(rig.runs.recheckBlockedJob());
        EXPECT_TRUE(rig.ran.empty());
        EXPECT_FALSE(rig.armed.load());
        EXPECT_EQ(rig.events.last(K::Paused).fileName, "b.txt");
    }
    {
        SCOPED_TRACE("nothing blocked, or a stop asked");
        RunsRig rig;
        rig.records = {keptForZReport("z.txt", "A1")};
        // False here means only that nothing ran: the bridge stays armed and no event is sent.
        EXPECT_FALSE(rig.runs.recheckBlockedJob());
        rig.records = {blocked72h("b.txt")};
        rig.stopRequested = true;
        EXPECT_FALSE(rig.runs.recheckBlockedJob());
        EXPECT_EQ(rig.inspections, 1) << "a stop asks nothing of the store";
        EXPECT_TRUE(rig.ran.empty());
        EXPECT_TRUE(rig.armed.load());
        EXPECT_TRUE(rig.events.all().empty());
    }
}

TEST(KeptJobRuns, JobsKeptForAZReportRunInOrderUntilOneDoesNotPrint) {
    RunsRig rig;
    // With "A1" connected the round is a, c, d: other.txt belongs to "B2" and b.txt waits for
    // another reason. Failing the second run stops at c.txt, so d.txt stays kept. Two inspections
    // for two runs show that records passed over cost none.
    rig.records = {keptForZReport("a.txt", "A1"), keptForZReport("other.txt", "B2"), blocked72h("b.txt"),
                   keptForZReport("c.txt", "A1"), keptForZReport("d.txt", "A1")};
    rig.failAtRun = 2;
    EXPECT_FALSE(rig.runs.runJobsKeptForZReport());
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(rig.armedOnSuccess, (std::vector<bool>{false, false}));
    EXPECT_EQ(rig.inspections, 2) << "the store is checked before each";

    RunsRig all;
    all.records = rig.records;
    // True means that nothing stopped the round, not that something ran: the rig without a
    // register gets true with no run at all.
    EXPECT_TRUE(all.runs.runJobsKeptForZReport());
    EXPECT_EQ(all.ran, (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));

    // A run that left the bridge paused ends the round.
    RunsRig disarmed;
    disarmed.records = rig.records;
    disarmed.disarmAfterRun = true;
    EXPECT_FALSE(disarmed.runs.runJobsKeptForZReport());
    EXPECT_EQ(disarmed.ran, (std::vector<std::string>{"a.txt"}));

    // Without a connected register nothing is known to be released.
    RunsRig unknown;
    unknown.records = rig.records;
    unknown.snapshot.setConnectedEcc("");
    EXPECT_TRUE(unknown.runs.runJobsKeptForZReport());
    EXPECT_TRUE(unknown.ran.empty());

    RunsRig blocked;
    blocked.records = rig.records;
    blocked.scan.status = core::JobStoreScanStatus::Blocked;
    EXPECT_FALSE(blocked.runs.runJobsKeptForZReport());
    EXPECT_TRUE(blocked.ran.empty());
    EXPECT_FALSE(blocked.armed.load());
    // The store is found blocked before the first run, so the event names the job that was about
    // to start.
    EXPECT_EQ(blocked.events.last(K::JobStoreBlocked).fileName, "a.txt");
}

}  // namespace
}  // namespace zlv::bridge_test
