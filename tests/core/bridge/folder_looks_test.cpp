// When the claim pass looks at its folders again: the system's change
// notifications, the rules that decide a look (a change, a folder that came,
// went or was replaced, no notifications, a look left unfinished, and a full
// look every few minutes), and what an idle bridge does with thousands of
// other files and many kept jobs around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <thread>

#include "core/bridge/folder_looks.h"
#include "core/jobstore/job_record.h"
#include "platform/folder_watch.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using platform::FolderWatchState;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Windows hands notifications over through another process under Wine: a
// change may show a moment after the call that made it. Natively the first
// take already sees it.
FolderWatchState awaitChange(platform::FolderWatch& watch, const fs::path& folder) {
    const auto end = std::chrono::steady_clock::now() + seconds(10);
    FolderWatchState state = watch.take(folder);
    while (state == FolderWatchState::Unchanged && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
        state = watch.take(folder);
    }
    return state;
}

// Takes what is still arriving of the last change until nothing more does.
void settle(platform::FolderWatch& watch, const fs::path& folder) {
    const auto end = std::chrono::steady_clock::now() + seconds(2);
    while (watch.take(folder) == FolderWatchState::Changed && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
}

// Each change, then: the watch says Changed, and once it has been taken,
// Unchanged until the next.
void expectEachChangeSeen(platform::FolderWatch& watch, const fs::path& folder,
                          const std::vector<std::pair<const char*, std::function<void()>>>& changes) {
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_EQ(awaitChange(watch, folder), FolderWatchState::Changed);
        settle(watch, folder);
        EXPECT_EQ(watch.take(folder), FolderWatchState::Unchanged);
    }
}

TEST(FolderWatch, SeesTheEntriesOfTheFolderComeAndGo) {
    test::TempDir dir;
    const fs::path root = dir / "in";
    fs::create_directories(root);
    const auto watch = platform::createFolderWatch();
    ASSERT_TRUE(watch->add(root, false));
    EXPECT_EQ(watch->take(root), FolderWatchState::Unchanged);
    expectEachChangeSeen(*watch, root,
                         {
                             {"file made", [&] { test::writeFileBytes(root / "a.txt", "1"); }},
                             {"file renamed", [&] { fs::rename(root / "a.txt", root / "b.txt"); }},
                             {"file removed", [&] { fs::remove(root / "b.txt"); }},
                             {"folder made", [&] { fs::create_directory(root / "error"); }},
                         });
}

// Wine, where the Windows tests run, passes on no change made inside a
// subfolder of a watched tree and keeps a watch whose folder is gone (the
// bridge then sees such changes at its next full look); Windows itself
// reports both.
#if !defined(_WIN32)
TEST(FolderWatch, SeesChangesInsideItsSubfoldersAndEndsWithItsFolder) {
    test::TempDir dir;
    const fs::path root = dir / "recovery";
    fs::create_directories(root / "job-1-1");
    test::writeFileBytes(root / "job-1-1" / "a.inp", "x");
    const auto watch = platform::createFolderWatch();
    ASSERT_TRUE(watch->add(root, true));
    EXPECT_EQ(watch->take(root), FolderWatchState::Unchanged);
    expectEachChangeSeen(
        *watch, root,
        {
            {"file made in a subfolder", [&] { test::writeFileBytes(root / "job-1-1" / "job.meta", "v"); }},
            {"file rewritten in a subfolder",
             [&] {
                 std::ofstream f(root / "job-1-1" / "job.meta", std::ios::binary | std::ios::trunc);
                 f << "version=2\n";
             }},
            {"subfolder made", [&] { fs::create_directory(root / "job-2-1"); }},
            {"file made in the new subfolder", [&] { test::writeFileBytes(root / "job-2-1" / "b.inp", "y"); }},
            {"subfolder removed", [&] { fs::remove_all(root / "job-2-1"); }},
        });

    fs::remove_all(root);
    EXPECT_NE(awaitChange(*watch, root), FolderWatchState::Unchanged);
    settle(*watch, root);
    EXPECT_EQ(watch->take(root), FolderWatchState::NotWatched) << "the watch ends with its folder";
}

TEST(FolderWatch, AJobFolderMovedFromWorkToRecoveryIsWatchedThere) {
    test::TempDir dir;
    fs::create_directories(dir / "work" / "job-1-1");
    fs::create_directories(dir / "recovery");
    const auto watch = platform::createFolderWatch();
    ASSERT_TRUE(watch->add(dir / "work", true));
    ASSERT_TRUE(watch->add(dir / "recovery", true));
    fs::rename(dir / "work" / "job-1-1", dir / "recovery" / "job-1-1");
    EXPECT_EQ(awaitChange(*watch, dir / "work"), FolderWatchState::Changed);
    EXPECT_EQ(awaitChange(*watch, dir / "recovery"), FolderWatchState::Changed);
    settle(*watch, dir / "work");
    settle(*watch, dir / "recovery");

    test::writeFileBytes(dir / "recovery" / "job-1-1" / "job.meta", "version=2\n");
    EXPECT_EQ(awaitChange(*watch, dir / "recovery"), FolderWatchState::Changed);
    settle(*watch, dir / "work");
    EXPECT_EQ(watch->take(dir / "work"), FolderWatchState::Unchanged);
}
#endif

TEST(FolderWatch, AFolderNeverAddedOrMissingIsNotWatched) {
    test::TempDir dir;
    const auto watch = platform::createFolderWatch();
    EXPECT_EQ(watch->take(dir.path()), FolderWatchState::NotWatched);
    EXPECT_FALSE(watch->add(dir / "missing", false));
    EXPECT_EQ(watch->take(dir / "missing"), FolderWatchState::NotWatched);
    ASSERT_TRUE(watch->add(dir.path(), false));
    watch->remove(dir.path());
    EXPECT_EQ(watch->take(dir.path()), FolderWatchState::NotWatched);
}

// A watch that says what the test tells it to.
class ScriptedWatch : public platform::FolderWatch {
public:
    struct Shared {
        bool addWorks = true;
        int adds = 0;
        std::map<std::string, std::deque<FolderWatchState>> next;  // then Unchanged
    };
    explicit ScriptedWatch(Shared& shared) : s_(shared) {}
    bool add(const fs::path&, bool) override {
        ++s_.adds;
        return s_.addWorks;
    }
    void remove(const fs::path&) override {}
    FolderWatchState take(const fs::path& folder) override {
        auto& queue = s_.next[core::pathToUtf8(folder)];
        if (!s_.addWorks) return FolderWatchState::NotWatched;
        if (queue.empty()) return FolderWatchState::Unchanged;
        const FolderWatchState state = queue.front();
        queue.pop_front();
        return state;
    }

private:
    Shared& s_;
};

struct LooksFixture {
    LooksFixture() {
        fs::create_directories(folder);
        looks.setWatch(std::make_unique<ScriptedWatch>(watch));
    }
    bool due() { return looks.due(folder, false, now, files); }
    void look() {
        ASSERT_TRUE(due());
        looks.looked(folder, now);
    }
    test::TempDir dir;
    fs::path folder = dir / "in";
    core::PlatformJobStoreFileSystem files;
    ScriptedWatch::Shared watch;
    app::FolderLooks looks;
    app::FolderLooks::SteadyTime now{};
};

TEST(FolderLooks, AFolderIsLookedAtWhenItChangedAndAtLeastEveryFewMinutes) {
    LooksFixture f;
    f.look();
    f.now += seconds(1);
    EXPECT_FALSE(f.due()) << "nothing changed";

    f.watch.next[core::pathToUtf8(f.folder)] = {FolderWatchState::Changed};
    EXPECT_TRUE(f.due());
    EXPECT_TRUE(f.due()) << "a look asked for and not made is still owed";
    f.looks.looked(f.folder, f.now);
    EXPECT_FALSE(f.due());

    // An entry made in the folder moves its write time: seen without any
    // notification.
    test::writeFileBytes(f.folder / "a.txt", "1");
    EXPECT_TRUE(f.due());
    f.looks.looked(f.folder, f.now);
    EXPECT_FALSE(f.due());

    f.now += app::FolderLooks::kFullLookInterval - seconds(1);
    EXPECT_FALSE(f.due());
    f.now += seconds(1);
    EXPECT_TRUE(f.due()) << "a lost notification costs a job at most the full-look interval";
}

TEST(FolderLooks, WithoutNotificationsTheFolderIsPolledByItsOwnStamp) {
    LooksFixture f;
    f.watch.addWorks = false;  // a network share, or the limit of watches reached
    f.look();
    f.now += milliseconds(500);
    EXPECT_FALSE(f.due()) << "the first look is confirmed only after the write time's tick";
    f.now += app::FolderLooks::kConfirmLookDelay;
    f.look();
    for (int i = 0; i < 10; ++i) {
        f.now += milliseconds(500);
        EXPECT_FALSE(f.due()) << "nothing changed: no listing";
    }
    EXPECT_EQ(f.watch.adds, 1) << "the watch is not made again at every pass";

    // An entry made, renamed or removed moves the folder's write time: a
    // look at the next pass, and one more after the write time's tick.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"file made", [&] { test::writeFileBytes(f.folder / "a.txt", "1"); }},
        {"file renamed", [&] { fs::rename(f.folder / "a.txt", f.folder / "b.txt"); }},
        {"file removed", [&] { fs::remove(f.folder / "b.txt"); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        f.now += milliseconds(500);
        f.look();
        f.now += milliseconds(500);
        EXPECT_FALSE(f.due());
        f.now += app::FolderLooks::kConfirmLookDelay;
        f.look();
        f.now += milliseconds(500);
        EXPECT_FALSE(f.due());
    }

    f.now += app::FolderLooks::kFullLookInterval;
    EXPECT_TRUE(f.due()) << "the full look comes whatever the stamp says";
    f.looks.looked(f.folder, f.now);
    f.now += app::FolderLooks::kWatchRetryInterval;
    EXPECT_FALSE(f.due()) << "a watch that again could not be made asks for no look";
    EXPECT_EQ(f.watch.adds, 3);

    // Notifications lost (an overflow): a look at once, and a new watch.
    f.watch.addWorks = true;
    f.now += app::FolderLooks::kWatchRetryInterval;
    f.look();
    EXPECT_FALSE(f.due());
    f.watch.next[core::pathToUtf8(f.folder)] = {FolderWatchState::NotWatched};
    const int adds = f.watch.adds;
    EXPECT_TRUE(f.due());
    EXPECT_EQ(f.watch.adds, adds + 1);
}

// A store area without notifications: a job folder made or removed moves
// the area's stamp and is seen at the next pass; a file changed inside a
// job folder leaves it alone and is seen at the full look.
TEST(FolderLooks, WithoutNotificationsAFolderOfSubfoldersIsPolledByItsStampAndFullLook) {
    LooksFixture f;
    f.watch.addWorks = false;
    fs::create_directories(f.folder / "job-1-1");
    const auto due = [&] { return f.looks.due(f.folder, true, f.now, f.files); };
    auto lastLook = f.now;
    const auto look = [&] {
        ASSERT_TRUE(due());
        f.looks.looked(f.folder, f.now);
        lastLook = f.now;
    };
    const auto idle = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            f.now += milliseconds(500);
            EXPECT_FALSE(due()) << "pass " << i;
        }
    };
    look();
    f.now += app::FolderLooks::kConfirmLookDelay;
    look();
    idle(10);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"job folder made", [&] { fs::create_directory(f.folder / "job-2-1"); }},
        {"job folder renamed", [&] { fs::rename(f.folder / "job-2-1", f.folder / "job-3-1"); }},
        {"job folder removed", [&] { fs::remove_all(f.folder / "job-3-1"); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        f.now += milliseconds(500);
        look();
        f.now += app::FolderLooks::kConfirmLookDelay;
        look();
        idle(4);
    }

    // A record rewritten inside a job folder: the area's stamp stays.
    test::writeFileBytes(f.folder / "job-1-1" / "job.meta", "version=2\n");
    while (f.now + milliseconds(500) - lastLook < app::FolderLooks::kFullLookInterval) {
        f.now += milliseconds(500);
        ASSERT_FALSE(due()) << "no look before the full look";
    }
    f.now += milliseconds(500);
    EXPECT_TRUE(due()) << "the full look sees what changed inside a job folder";
}

TEST(FolderLooks, AFolderThatAppearsOrIsReplacedIsLookedAtAgain) {
    LooksFixture f;
    fs::remove_all(f.folder);
    f.look();
    EXPECT_FALSE(f.due()) << "a missing folder holds nothing new";

    fs::create_directories(f.folder);
    EXPECT_TRUE(f.due());
    f.looks.looked(f.folder, f.now);
    EXPECT_TRUE(f.looks.watched(f.folder));
    EXPECT_FALSE(f.due());

    // Another folder under the same name: its watch is made anew.
    fs::rename(f.folder, f.dir / "old");
    fs::create_directories(f.folder);
    const int adds = f.watch.adds;
    EXPECT_TRUE(f.due());
    EXPECT_EQ(f.watch.adds, adds + 1);
}

// The store's file operations, counted, with the input folder's own stamp
// held still when asked (so only the notifications can tell of a change).
class CountingFs : public FaultyJobStoreFs {
public:
    std::uint32_t listFolder(const fs::path& folder, std::vector<core::JobStoreDirEntry>& entries) override {
        {
            std::lock_guard<std::mutex> g(m);
            ++lists[core::pathToUtf8(folder.filename())];
            ++total;
        }
        return FaultyJobStoreFs::listFolder(folder, entries);
    }
    std::uint32_t readFile(const fs::path& path, std::string& content) override {
        {
            std::lock_guard<std::mutex> g(m);
            ++(path.filename() == "job.meta" ? recordReads : otherReads);
            ++total;
        }
        return FaultyJobStoreFs::readFile(path, content);
    }
    std::uint32_t fileStamp(const fs::path& path, core::JobStoreFileStamp& stamp) override {
        const std::uint32_t result = FaultyJobStoreFs::fileStamp(path, stamp);
        std::lock_guard<std::mutex> g(m);
        ++total;
        if (result == 0 && !frozen.empty() && path == frozen) stamp = frozenStamp;
        return result;
    }
    std::uint32_t entryKind(const fs::path& path, core::JobStoreEntryKind& kind) override {
        {
            std::lock_guard<std::mutex> g(m);
            ++total;
        }
        return FaultyJobStoreFs::entryKind(path, kind);
    }
    std::uint32_t sameObject(const fs::path& a, const fs::path& b, bool& same) override {
        {
            std::lock_guard<std::mutex> g(m);
            ++total;
        }
        return FaultyJobStoreFs::sameObject(a, b, same);
    }
    // Every listing, read, stamp, kind and identity question so far.
    int calls() {
        std::lock_guard<std::mutex> g(m);
        return total;
    }
    void freezeStampOf(const fs::path& folder) {
        core::JobStoreFileStamp stamp;
        ASSERT_EQ(FaultyJobStoreFs::fileStamp(folder, stamp), 0u);
        std::lock_guard<std::mutex> g(m);
        frozen = folder;
        frozenStamp = stamp;
    }
    int listsOf(const std::string& name) {
        std::lock_guard<std::mutex> g(m);
        return lists[name];
    }
    int reads(bool records) {
        std::lock_guard<std::mutex> g(m);
        return records ? recordReads : otherReads;
    }

private:
    std::mutex m;
    std::map<std::string, int> lists;
    int recordReads = 0;
    int otherReads = 0;
    int total = 0;
    fs::path frozen;
    core::JobStoreFileStamp frozenStamp;
};

// A job kept in recovery: with its record, or its payload alone.
void keepJob(const fs::path& recovery, int n, bool withRecord) {
    const std::string id = "job-17000000000" + std::to_string(n) + "-1";
    const fs::path job = recovery / id;
    fs::create_directories(job);
    const fs::path payload = job / ("W" + std::to_string(n) + ".txt");
    test::writeFileBytes(payload, "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    if (!withRecord) return;
    core::JobStoreRecord r;
    r.jobId = id;
    r.originalInputName = core::pathToUtf8(payload.filename());
    r.payloadPath = core::pathToUtf8(payload);
    r.claimPath = r.payloadPath;
    r.reasonCode = "ambiguous_post_mutation";
    r.lifecycleState = core::JobLifecycleState::Unverified;
    r.currentStage = "interrupted";
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(job, r, error)) << error;
}

struct IdleBridge {
    IdleBridge() {
        h.bridge.setJobStoreFileSystem(files);
        for (int i = 0; i < 200; ++i) h.drop("R" + std::to_string(10000 + i) + ".out");
        for (int i = 0; i < 200; ++i) h.drop("N" + std::to_string(10000 + i) + ".inp");
        for (int i = 0; i < 6; ++i) keepJob(h.recovery(), i, i % 2 == 0);
    }
    // The file system outlives the bridge, whose worker may still use it
    // until the harness has joined it.
    CountingFs files;
    BridgeHarness h;
};

TEST(FolderBridgeLooks, AnIdleBridgeListsNoFolderAndReadsNoRecordAgain) {
    IdleBridge b;
    b.h.start();
    for (int i = 0; i < 4; ++i) b.h.step();
    b.h.settle();
    for (int i = 1; i < 6; i += 2) {
        const fs::path job = b.h.recovery() / ("job-17000000000" + std::to_string(i) + "-1");
        EXPECT_NE(test::readFileBytes(job / "job.meta").find("originalInputName=W" + std::to_string(i) + ".txt"),
                  std::string::npos)
            << "a record rebuilt from its payload is written once";
    }
    const int inputLists = b.files.listsOf("in");
    const int recoveryLists = b.files.listsOf("recovery");
    const int recordReads = b.files.reads(true);
    const int payloadReads = b.files.reads(false);
    for (int i = 0; i < 20; ++i) b.h.step();
    b.h.settle();
    EXPECT_EQ(b.files.listsOf("in"), inputLists);
    EXPECT_EQ(b.files.listsOf("recovery"), recoveryLists);
    EXPECT_EQ(b.files.reads(true), recordReads);
    EXPECT_EQ(b.files.reads(false), payloadReads) << "no payload hashed again";
    EXPECT_EQ(b.h.processor.calls(), 0);

    // A job dropped among them is taken at the next pass, as before.
    b.h.drop("a.txt");
    b.h.step();
    b.h.settle();
    EXPECT_EQ(b.h.processor.calls(), 1) << b.h.events.dump();
}

#if !defined(_WIN32)  // Wine reports no change inside a job folder (see above)
TEST(FolderBridgeLooks, AKeptJobChangedByAnotherProgramIsReadAgain) {
    IdleBridge b;
    b.h.start();
    b.h.bridge.setConnectedEcc("12345678");
    for (int i = 0; i < 3; ++i) b.h.step();
    b.h.settle();
    ASSERT_FALSE(b.h.events.has(K::NeedsOperator));
    // Another program marks a kept job as holding this register's open
    // receipt: new claims stop.
    const fs::path job = b.h.recovery() / "job-170000000002-1";
    auto record = core::readJobStoreRecord(job);
    ASSERT_TRUE(record);
    record->lifecycleState = core::JobLifecycleState::ReceiptOpen;
    record->expectedEcc = "12345678";
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(job, *record, error)) << error;
    b.h.drop("a.txt");
    ASSERT_TRUE(b.h.stepUntilEvent(K::NeedsOperator, 10)) << b.h.events.dump();
    EXPECT_EQ(b.h.processor.calls(), 0);
}
#endif

TEST(FolderBridgeLooks, AJobIsFoundWhateverTheNotificationsSay) {
    // Notifications that never come, or none at all, and a folder whose
    // write time stays: the full look finds the job.
    for (const bool watchWorks : {true, false}) {
        SCOPED_TRACE(watchWorks ? "notifications lost" : "no notifications");
        // The file system and the watch's script outlive the bridge's worker.
        CountingFs files;
        ScriptedWatch::Shared shared;
        BridgeHarness h;
        h.bridge.setJobStoreFileSystem(files);
        shared.addWorks = watchWorks;
        h.bridge.setFolderWatch(std::make_unique<ScriptedWatch>(shared));
        files.freezeStampOf(h.input());
        h.start();
        for (int i = 0; i < 3; ++i) h.step();
        h.settle();
        const auto dropped = h.clock.steadyNow();
        h.drop("a.txt");
        ASSERT_TRUE(h.stepUntil([&] { return h.processor.calls() == 1; }, 400)) << h.events.dump();
        EXPECT_LE(h.processor.callTimes().front() - dropped, app::FolderLooks::kFullLookInterval + milliseconds(500));
    }
}

// A polled input folder (no notifications) with many other files: idle
// passes list it no more, a job dropped is taken within one poll interval
// plus its stability checks, and while it counts it is looked at by name.
TEST(FolderBridgeLooks, APolledFolderIsListedOnlyWhenItsStampMoves) {
    CountingFs files;
    ScriptedWatch::Shared shared;
    shared.addWorks = false;
    BridgeHarness h;
    h.bridge.setJobStoreFileSystem(files);
    h.bridge.setFolderWatch(std::make_unique<ScriptedWatch>(shared));
    for (int i = 0; i < 300; ++i) h.drop("R" + std::to_string(10000 + i) + ".out");
    h.settings.stableFileChecks = 3;
    h.settings.stableFileDelayMs = 200;
    h.start();
    for (int i = 0; i < 12; ++i) h.step();
    h.settle();
    const int idleLists = files.listsOf("in");
    for (int i = 0; i < 40; ++i) h.step();
    h.settle();
    EXPECT_EQ(files.listsOf("in"), idleLists) << "20 s idle: no listing";

    const auto dropped = h.clock.steadyNow();
    h.drop("a.txt");
    ASSERT_TRUE(h.stepUntil([&] { return h.processor.calls() == 1; }, 20)) << h.events.dump();
    // One poll to see it, then the two further checks, one poll each.
    EXPECT_LE(h.processor.callTimes().front() - dropped, milliseconds(500) * 3);
    EXPECT_LE(files.listsOf("in") - idleLists, 2) << "the candidate was looked at by name, not by listing";
}

// A store on a polled mount (no notifications): an idle pass costs the
// same file calls whatever recovery keeps; a job folder that comes or goes
// there is listed at the next pass, the new one's record alone read; a
// record rewritten by hand inside a job folder is read at the full look.
TEST(FolderBridgeLooks, APolledStoreIsLookedAtByItsAreasStampsAndTheFullLook) {
    std::vector<int> idleCalls;
    for (const int kept : {0, 300}) {
        SCOPED_TRACE(kept);
        CountingFs files;
        ScriptedWatch::Shared shared;
        shared.addWorks = false;
        BridgeHarness h;
        h.bridge.setJobStoreFileSystem(files);
        h.bridge.setFolderWatch(std::make_unique<ScriptedWatch>(shared));
        fs::create_directories(h.recovery());
        for (int i = 0; i < kept; ++i) keepJob(h.recovery(), i, true);
        h.bridge.setConnectedEcc("12345678");
        h.start();
        for (int i = 0; i < 12; ++i) h.step();  // past the confirming looks
        h.settle();
        const int before = files.calls();
        const int recoveryLists = files.listsOf("recovery");
        const int workLists = files.listsOf("work");
        const int reads = files.reads(true);
        for (int i = 0; i < 40; ++i) h.step();
        h.settle();
        idleCalls.push_back(files.calls() - before);
        EXPECT_EQ(files.listsOf("recovery"), recoveryLists) << "20 s idle: recovery not listed";
        EXPECT_EQ(files.listsOf("work"), workLists) << "20 s idle: work not listed";
        EXPECT_EQ(files.reads(true), reads) << "no kept record read";
        if (kept == 0) continue;

        // Another program adds a kept job that holds this register's open
        // receipt: seen at the next pass, its record the one read.
        keepJob(h.recovery(), kept, true);
        const fs::path added = h.recovery() / ("job-17000000000" + std::to_string(kept) + "-1");
        auto record = core::readJobStoreRecord(added);
        ASSERT_TRUE(record);
        record->lifecycleState = core::JobLifecycleState::ReceiptOpen;
        record->expectedEcc = "12345678";
        std::string error;
        ASSERT_TRUE(core::writeJobStoreRecord(added, *record, error)) << error;
        ASSERT_TRUE(h.stepUntilEvent(K::NeedsOperator, 3)) << h.events.dump();
        EXPECT_EQ(files.reads(true) - reads, 1) << "only the new job's record";
        ASSERT_TRUE(core::removeJobStorePath(added, error)) << error;
        h.bridge.setArmed(true);
        for (int i = 0; i < 12; ++i) h.step();
        h.settle();

        // A kept job's record changed by hand: its folder's listing entry and
        // the area's stamp stay, so it waits for the full look.
        const fs::path job = h.recovery() / "job-170000000002-1";
        record = core::readJobStoreRecord(job);
        ASSERT_TRUE(record);
        record->lifecycleState = core::JobLifecycleState::ReceiptOpen;
        record->expectedEcc = "12345678";
        ASSERT_TRUE(core::writeJobStoreRecord(job, *record, error)) << error;
        const auto edited = h.clock.steadyNow();
        const int readsBeforeFullLook = files.reads(true);
        const std::size_t notices = h.events.count(K::NeedsOperator);
        ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::NeedsOperator) > notices; }, 400)) << h.events.dump();
        EXPECT_LE(h.clock.steadyNow() - edited, app::FolderLooks::kFullLookInterval + seconds(1));
        EXPECT_EQ(files.reads(true) - readsBeforeFullLook, 1) << "the changed record alone is read again";
    }
    EXPECT_LE(std::abs(idleCalls[1] - idleCalls[0]), 4)
        << "file calls over 40 idle passes with 0 and 300 kept jobs: " << idleCalls[0] << " and " << idleCalls[1];
}

// What one job costs the bridge in file calls, with few or many jobs kept
// in recovery: the same, for the kept jobs' records are not read again.
TEST(FolderBridgeLooks, AJobCostsTheSameFileCallsWhateverRecoveryKeeps) {
    std::vector<int> perJob;
    int idlePass = 0;  // the file calls of one pass with nothing to do
    for (const int kept : {10, 1000}) {
        SCOPED_TRACE(kept);
        CountingFs files;
        BridgeHarness h;
        h.bridge.setJobStoreFileSystem(files);
        for (int i = 0; i < kept; ++i) keepJob(h.recovery(), i, true);
        h.start();
        for (int i = 0; i < 3; ++i) h.step();
        h.settle();
        const int before = files.calls();
        const int records = files.reads(true);
        constexpr int kJobs = 5;
        for (int j = 0; j < kJobs; ++j) {
            h.drop("j" + std::to_string(j) + ".txt");
            ASSERT_TRUE(h.stepUntil([&] { return h.processor.calls() == j + 1; }, 20)) << h.events.dump();
        }
        for (int i = 0; i < 3; ++i) h.step();
        h.settle();
        EXPECT_LE(files.reads(true) - records, kJobs * 3) << "only the jobs' own records";
        perJob.push_back((files.calls() - before) / kJobs);
        const int beforeIdle = files.calls();
        h.step();
        h.settle();
        idlePass = std::max(idlePass, files.calls() - beforeIdle);
    }
    // Up to three passes more or less per job aside (a notification that
    // arrives late makes the worker pass again, under Wine more than once;
    // a pass with nothing to do costs 7 calls today, so this allows about
    // 20): before, each job asked about every kept record, over 1,000 calls
    // more with 1,000 kept.
    ASSERT_GT(idlePass, 0);
    EXPECT_LE(std::abs(perJob[1] - perJob[0]), 3 * idlePass)
        << "file calls per job with 10 and with 1,000 kept jobs: " << perJob[0] << " and " << perJob[1]
        << "; an idle pass costs " << idlePass;
}

}  // namespace
}  // namespace zlv::bridge_test
