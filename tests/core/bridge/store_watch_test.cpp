// The bridge's watch over its job store on its own, without the worker: a
// scratch store, a file system that counts the store's listings and folder
// notifications the test gives. A clear inspection is given again within a
// pass until the store's areas change or the bridge wrote there; a store
// problem is reported once; the unfinished-job list leaves the running job
// out and is announced only when asked.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "core/bridge/store_watch.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using core::JobStoreDirEntry;
using core::JobStoreScanStatus;

// The store's file system, counting the listings of each folder.
class CountingFs : public FaultyJobStoreFs {
public:
    std::uint32_t listFolder(const fs::path& folder, std::vector<JobStoreDirEntry>& entries) override {
        ++listings[core::pathToUtf8(folder)];
        return FaultyJobStoreFs::listFolder(folder, entries);
    }
    int listed(const fs::path& folder) const {
        const auto found = listings.find(core::pathToUtf8(folder));
        return found == listings.end() ? 0 : found->second;
    }
    std::map<std::string, int> listings;
};

// Notifications as the test gives them: a folder reports one change after
// it is named in `changed`, otherwise none.
class GivenWatch : public platform::FolderWatch {
public:
    explicit GivenWatch(std::set<std::string>& changed) : changed_(changed) {}
    bool add(const fs::path&, bool) override { return true; }
    void remove(const fs::path&) override {}
    platform::FolderWatchState take(const fs::path& folder) override {
        return changed_.erase(core::pathToUtf8(folder)) != 0 ? platform::FolderWatchState::Changed
                                                             : platform::FolderWatchState::Unchanged;
    }

private:
    std::set<std::string>& changed_;
};

class WatchRig {
public:
    WatchRig() : publisher(clock) {
        for (const char* folder : {"in", "out", "error"}) fs::create_directories(base() / folder);
        core::AppSettings settings = core::defaultAppSettings();
        settings.inputFolder = core::pathToUtf8(input());
        settings.outputFolder = core::pathToUtf8(base() / "out");
        settings.errorFolder = core::pathToUtf8(base() / "error");
        settings.logFolder = core::pathToUtf8(base() / "logs");
        snapshot.updateSettings(settings, 1);
        snapshot.setJobStoreRoot(base());
        publisher.setListener([this](const BridgeEvent& e) { events.add(e); });
        looks.setWatch(std::make_unique<GivenWatch>(changed));
    }

    fs::path base() const { return dir.path(); }
    fs::path input() const { return base() / "in"; }
    fs::path work() const { return core::workAreaPath(base()); }
    fs::path recovery() const { return core::recoveryAreaPath(base()); }
    // The pass's store check, with a listing of the input folder that holds
    // no legacy state.
    const core::JobStoreScan& passScan(bool forced = false) {
        return watch.passStoreScan(input(), base(), &noLegacyEntries, forced);
    }
    void changes(const fs::path& folder) { changed.insert(core::pathToUtf8(folder)); }

    test::TempDir dir;
    core::SteppedClock clock;
    CountingFs countingFs;
    core::JobStoreFileSystem* fileSystem = &countingFs;
    EventLog events;
    app::BridgePublisher publisher;
    app::BridgeSnapshot snapshot;
    std::mutex storeLock;
    core::PendingPromotions pendingPromotions;
    std::atomic<bool> recoveryWritten{false};
    std::atomic<bool> busy{false};
    std::set<std::string> changed;
    app::FolderLooks looks;
    const std::vector<JobStoreDirEntry> noLegacyEntries;
    app::StoreWatch watch{clock, publisher, snapshot,
                          app::StoreWatchState{storeLock, pendingPromotions, recoveryWritten, busy, fileSystem, looks}};
};

TEST(StoreWatch, APassGivesAClearScanAgainUntilTheStoreChangesOrTheBridgeWroteThere) {
    WatchRig rig;
    // The first inspections make the store's areas; then it settles.
    for (int i = 0; i < 2; ++i) rig.passScan();
    rig.watch.passRecoveryRecords(rig.base());

    // Nothing changed: the clear answer again, and the kept records as listed.
    {
        const int work = rig.countingFs.listed(rig.work());
        const int recovery = rig.countingFs.listed(rig.recovery());
        EXPECT_EQ(rig.passScan().status, JobStoreScanStatus::Clear);
        rig.watch.passRecoveryRecords(rig.base());
        EXPECT_EQ(rig.countingFs.listed(rig.work()), work);
        EXPECT_EQ(rig.countingFs.listed(rig.recovery()), recovery);
    }

    // Each of these makes the next pass inspect the store again.
    struct Case {
        const char* what;
        std::function<void(WatchRig&)> make;
        bool forced;
        bool recordsAgain;  // the kept records are listed again too
    };
    const std::vector<Case> cases = {
        {"the bridge wrote to recovery", [](WatchRig& r) { r.recoveryWritten = true; }, false, true},
        {"recovery changed", [](WatchRig& r) { r.changes(r.recovery()); }, false, true},
        {"a job's steps in work", [](WatchRig& r) { r.changes(r.work()); }, false, false},
        {"a forced look", [](WatchRig&) {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(rig);
        const int work = rig.countingFs.listed(rig.work());
        EXPECT_EQ(rig.passScan(c.forced).status, JobStoreScanStatus::Clear);
        EXPECT_GT(rig.countingFs.listed(rig.work()), work);
        EXPECT_FALSE(rig.recoveryWritten.load()) << "taken by the pass";
        const int recovery = rig.countingFs.listed(rig.recovery());
        rig.watch.passRecoveryRecords(rig.base());
        EXPECT_EQ(rig.countingFs.listed(rig.recovery()) > recovery, c.recordsAgain);
        // Then, within the pass, the same answer is given again.
        const int inspected = rig.countingFs.listed(rig.work());
        EXPECT_EQ(rig.passScan().status, JobStoreScanStatus::Clear);
        EXPECT_EQ(rig.countingFs.listed(rig.work()), inspected);
    }

    // The input folder's legacy state not known: inspected again.
    const int work = rig.countingFs.listed(rig.work());
    rig.watch.passStoreScan(rig.input(), rig.base(), nullptr, false);
    EXPECT_GT(rig.countingFs.listed(rig.work()), work);
}

TEST(StoreWatch, TheKeptRecordsBetweenPassesAreListedAgainAfterTheBridgeWroteThere) {
    WatchRig rig;
    for (int i = 0; i < 2; ++i) rig.passScan();
    rig.watch.currentRecoveryRecords(rig.base());
    const int listings = rig.countingFs.listed(rig.recovery());
    rig.watch.currentRecoveryRecords(rig.base());
    EXPECT_EQ(rig.countingFs.listed(rig.recovery()), listings);
    rig.recoveryWritten = true;
    rig.watch.currentRecoveryRecords(rig.base());
    EXPECT_GT(rig.countingFs.listed(rig.recovery()), listings);
    EXPECT_TRUE(rig.recoveryWritten.load()) << "left for the next pass, which inspects the store afresh";
}

TEST(StoreWatch, AStoreProblemIsReportedOnceAndNotWhileAJobRuns) {
    WatchRig rig;
    fs::create_directories(rig.work() / "userdocs");
    test::writeFileBytes(rig.work() / "userdocs" / "thesis.txt", "my thesis");
    {
        SCOPED_TRACE("a job's folder is current: its inspection reports nothing");
        rig.snapshot.setJobFolder(rig.work() / "0001");
        rig.watch.inspect();
        EXPECT_FALSE(rig.events.has(K::StoreEntryLeft)) << rig.events.dump();
        rig.snapshot.setJobFolder(fs::path());
    }
    for (int i = 0; i < 3; ++i) rig.watch.inspect();
    EXPECT_EQ(rig.events.count(K::StoreEntryLeft), 1u) << rig.events.dump();
    const BridgeEvent left = rig.events.last(K::StoreEntryLeft);
    EXPECT_EQ(left.fileName, "userdocs");
    EXPECT_EQ(left.path, core::pathToUtf8(rig.work() / "userdocs"));
    EXPECT_EQ(left.message.rfind("job store leaves " + left.path + " as it is: ", 0), 0u) << left.message;
    EXPECT_EQ(test::readFileBytes(rig.work() / "userdocs" / "thesis.txt"), "my thesis");

    // The same path for another reason is said again; the same reason not.
    rig.watch.reportLeftOnce(K::StoreEntryLeft, "userdocs", left.path, "another reason");
    rig.watch.reportLeftOnce(K::StoreEntryLeft, "userdocs", left.path, "another reason");
    EXPECT_EQ(rig.events.count(K::StoreEntryLeft), 2u);
}

TEST(StoreWatch, TheStaleScanLeavesTheRunningJobOutAndIsAnnouncedOnlyWhenAsked) {
    WatchRig rig;
    // A job a killed run left in work: the scan's inspection keeps it in
    // recovery, and it is unfinished.
    test::writeFileBytes(rig.input() / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    ASSERT_TRUE(rig.watch.jobStore(rig.base()).claim(rig.input() / "a.txt", "a.txt").ok);
    rig.watch.scanStaleProcessingFiles(false);
    EXPECT_TRUE(rig.recoveryWritten.load());
    ASSERT_EQ(rig.watch.staleCount(), 1);
    const std::vector<fs::path> stale = rig.watch.staleProcessingPaths();
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].filename(), "a.txt");
    EXPECT_NE(core::pathToUtf8(*stale[0].lexically_relative(rig.recovery()).begin()), "..") << stale[0];
    EXPECT_FALSE(rig.events.has(K::StaleProcessingFiles));

    // The kept job runs again: its file is not unfinished.
    rig.snapshot.setActivePayload(stale[0]);
    rig.busy = true;
    rig.watch.scanStaleProcessingFiles(true);
    EXPECT_EQ(rig.watch.staleCount(), 0);
    EXPECT_TRUE(rig.watch.staleProcessingPaths().empty());
    EXPECT_FALSE(rig.events.has(K::StaleProcessingFiles)) << "nothing to announce";

    // The same file named while nothing runs is unfinished.
    rig.busy = false;
    rig.watch.scanStaleProcessingFiles(true);
    EXPECT_EQ(rig.watch.staleProcessingPaths(), stale);
    EXPECT_EQ(rig.events.count(K::StaleProcessingFiles), 1u);
    EXPECT_EQ(rig.events.last(K::StaleProcessingFiles).message, "stale processing files: 1");
}

}  // namespace
}  // namespace zlv::bridge_test
