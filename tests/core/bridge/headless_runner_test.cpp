// The headless runner on a stepped clock: the idle stop after 60 seconds, a
// long job keeping it alive, a stop request, and the blocked store at start.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>

#include "core/bridge/bridge_locks.h"
#include "core/bridge/headless_runner.h"
#include "core/bridge/store_adoption.h"
#include "core/jobstore/job_record.h"
#include "platform/process.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct HeadlessRun {
    test::TempDir dir;
    core::SteppedClock clock;
    ScriptedProcessor processor{clock};
    EventLog events;
    app::HeadlessStop stop;
    core::AppSettings settings = core::defaultAppSettings();

    HeadlessRun() {
        fs::create_directories(dir / "in");
        settings.inputFolder = core::pathToUtf8(dir / "in");
        settings.outputFolder = core::pathToUtf8(dir / "out");
        settings.errorFolder = core::pathToUtf8(dir / "error");
        settings.logFolder = core::pathToUtf8(dir / "logs");
        settings.stableFileChecks = 1;
        settings.stableFileDelayMs = 0;
        settings.pollIntervalMs = 500;
    }

    // Runs the bridge on its own thread and steps the clock by step whenever
    // both the runner and the worker wait on it, until the run returns.
    std::ostringstream out;
    std::function<app::HeadlessRegisterFacts()> readRegister;

    // The folder of the settings file: the store lies there.
    fs::path settingsFolder = dir.path();
    std::string armedLine;

    int run(milliseconds step = milliseconds(500)) {
        app::HeadlessRunOptions options;
        options.settingsFolder = settingsFolder;
        options.armedLine = armedLine;
        options.clock = &clock;
        options.processor = &processor;
        options.stop = &stop;
        options.out = &out;
        options.readRegister = readRegister;
        options.listener = [this](const BridgeEvent& e) { events.add(e); };
        std::atomic<bool> done{false};
        auto result = std::async(std::launch::async, [&] {
            const int rc = app::runFolderBridgeHeadless(settings, options);
            done = true;
            return rc;
        });
        while (!done) {
            if (clock.awaitWaiters(2, milliseconds(100))) clock.advance(step);
        }
        return result.get();
    }
};

TEST(HeadlessRunner, EndsAfterSixtySecondsWithoutWork) {
    HeadlessRun r;
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    const auto start = r.clock.steadyNow();
    EXPECT_EQ(r.run(), 0);
    const auto elapsed = r.clock.steadyNow() - start;
    EXPECT_GE(elapsed, seconds(60));
    EXPECT_LE(elapsed, seconds(62));
    EXPECT_EQ(r.processor.calls(), 1);
    EXPECT_TRUE(r.events.has(BridgeEventKind::SourceDeleted));
    EXPECT_EQ(r.events.all().back().message, "bridge paused") << "disarmed before the stop";
}

TEST(HeadlessRunner, LongJobKeepsTheRunAlive) {
    HeadlessRun r;
    std::mutex m;
    std::condition_variable cv;
    r.processor.setScript([&](const RealJobRequest& req, int) {
        std::unique_lock<std::mutex> lk(m);
        const auto until = r.clock.steadyNow() + std::chrono::minutes(2);
        while (r.clock.steadyNow() < until) r.clock.waitUntil(lk, cv, until);
        return ScriptedProcessor::success(req);
    });
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    const auto start = r.clock.steadyNow();
    EXPECT_EQ(r.run(), 0);
    const auto elapsed = r.clock.steadyNow() - start;
    EXPECT_GE(elapsed, seconds(180));
    EXPECT_LE(elapsed, seconds(182));
    EXPECT_TRUE(r.events.has(BridgeEventKind::SourceDeleted));
}

TEST(HeadlessRunner, BacklogWithDefaultStabilitySettingsIsDrainedBeforeTheIdleStop) {
    // Counting the stability of 300 files takes passes with nothing busy;
    // that is work, and the run ends only 60 seconds after the last job.
    HeadlessRun r;
    const core::AppSettings defaults = core::defaultAppSettings();
    r.settings.stableFileChecks = defaults.stableFileChecks;
    r.settings.stableFileDelayMs = defaults.stableFileDelayMs;
    r.settings.pollIntervalMs = defaults.pollIntervalMs;
    ASSERT_GE(r.settings.stableFileChecks, 2);
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        test::writeFileBytes(r.dir / "in" / ("r" + std::to_string(1000 + i) + ".txt"),
                             "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    }
    const auto start = r.clock.steadyNow();
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), kFiles);
    EXPECT_EQ(r.events.count(BridgeEventKind::SourceDeleted), static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(fs::is_empty(r.dir / "in"));
    const auto times = r.processor.callTimes();
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kFiles));
    EXPECT_LE(times.front() - start, seconds(2)) << "the first receipt does not wait for the backlog";
    EXPECT_GE(r.clock.steadyNow() - times.back(), seconds(60));
    EXPECT_LE(r.clock.steadyNow() - times.back(), seconds(62));
}

TEST(HeadlessRunner, InputWaitingBehindAPausedBridgeDoesNotKeepTheRunAlive) {
    HeadlessRun r;
    r.processor.setScript([](const RealJobRequest& req, int) {
        test::writeFileBytes(core::utf8ToPath(req.outputPath), "partial");
        // The answer to a sale command was lost: the job waits for the operator.
        RealJobResult res = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, "answer to 53 lost");
        res.validationOk = res.identityReadOk = res.executionStarted = res.mutationCommandSent = true;
        res.hasFailedCommandCode = true;
        res.failedCommandCode = 53;
        res.outputWritten = true;
        return res;
    });
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    test::writeFileBytes(r.dir / "in" / "b.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    const auto start = r.clock.steadyNow();
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 1) << "the doubtful job pauses the bridge";
    EXPECT_TRUE(fs::exists(r.dir / "in" / "b.txt"));
    EXPECT_LE(r.clock.steadyNow() - start, seconds(62));
}

// What a printed job left out is a warning line of the run's output.
TEST(HeadlessRunner, PrintsTheWarningsOfAFinishedJob) {
    HeadlessRun r;
    r.processor.setScript([](const RealJobRequest& req, int) {
        RealJobResult res = ScriptedProcessor::success(req);
        res.advertisingWarnings = {"command 84 (advertising QR code) was refused after the receipt was paid in full"};
        return res;
    });
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(r.events.has(BridgeEventKind::SourceDeleted));
    EXPECT_NE(r.out.str().find(
                  "Warning a.txt: command 84 (advertising QR code) was refused after the receipt was paid in full\n"),
              std::string::npos)
        << r.out.str();
}

TEST(HeadlessRunner, StopRequestEndsTheRunWithoutWaitingForTheIdleLimit) {
    HeadlessRun r;
    std::thread stopper([&] {
        r.clock.awaitWaiters(2);
        r.stop.request();
    });
    const auto start = r.clock.steadyNow();
    app::HeadlessRunOptions options;
    options.settingsFolder = r.dir.path();
    options.clock = &r.clock;
    options.processor = &r.processor;
    options.stop = &r.stop;
    EXPECT_EQ(app::runFolderBridgeHeadless(r.settings, options), 0);
    stopper.join();
    EXPECT_EQ(r.clock.steadyNow(), start) << "no time had to pass";
}

// Ctrl+C while the second of three jobs prints: that job finishes, the third
// is never claimed and stays in the input folder as it was.
TEST(HeadlessRunner, AStopRequestDuringAJobLeavesTheNextJobInTheInputFolder) {
    HeadlessRun r;
    r.processor.setScript([&](const RealJobRequest& req, int call) {
        if (call == 1) r.stop.request();  // the console's Ctrl+C arrives while b prints
        return ScriptedProcessor::success(req);
    });
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        test::writeFileBytes(r.dir / "in" / name, "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    }
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 2);
    EXPECT_EQ(r.events.count(BridgeEventKind::SourceDeleted), 2u) << r.events.dump();
    EXPECT_TRUE(fs::exists(r.dir / "in" / "c.txt"));
    EXPECT_FALSE(fs::exists(r.dir / "work") && !fs::is_empty(r.dir / "work")) << "nothing is left claimed";
    for (const BridgeEvent& e : r.events.all()) {
        if (e.kind == BridgeEventKind::Claimed) {
            EXPECT_NE(e.fileName, "c.txt");
        }
    }
}

TEST(HeadlessRunner, BlockedStoreAtStartEndsWithThreeAndClaimsNothing) {
    HeadlessRun r;
    test::writeFileBytes(r.dir / "work", "a file where the work area should be");
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(r.run(), 3);
    EXPECT_EQ(r.processor.calls(), 0);
    EXPECT_TRUE(fs::exists(r.dir / "in" / "a.txt"));
    EXPECT_FALSE(r.events.has(BridgeEventKind::Armed));
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(HeadlessRunner, SaysWhyItCannotStartAndWhatItLeavesAlone) {
    {
        HeadlessRun r;
        test::writeFileBytes(r.dir / "work", "a file where the work area should be");
        EXPECT_EQ(r.run(), 3);
        EXPECT_NE(r.out.str().find("Folder bridge cannot start: the job store is blocked: job store area exists but "
                                   "is not a directory"),
                  std::string::npos)
            << r.out.str();
        EXPECT_EQ(occurrences(r.out.str(), core::pathToUtf8(r.dir / "work")), 1u) << r.out.str();
    }
    HeadlessRun r;
    fs::create_directories(r.dir / "work" / "userdocs");
    test::writeFileBytes(r.dir / "work" / "userdocs" / "thesis.txt", "my thesis");
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
#ifndef _WIN32  // Windows programs cannot make such files at all
    for (const char* name : {"CON.txt", "CONIN$.txt", "COM0.txt", "tab\tname.txt", "new\nline.txt"}) {
        test::writeFileBytes(r.dir / "in" / name, "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    }
#endif
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 1);
    EXPECT_EQ(test::readFileBytes(r.dir / "work" / "userdocs" / "thesis.txt"), "my thesis");
    const std::string out = r.out.str();
    EXPECT_EQ(occurrences(out, "StoreEntryLeft userdocs: job store leaves "), 1u) << out;
#ifndef _WIN32
    EXPECT_TRUE(fs::exists(r.dir / "in" / "CON.txt"));
    EXPECT_EQ(occurrences(out,
                          "InputFileLeft CON.txt: input file CON.txt is left in the input folder: the name is a "
                          "reserved device name on Windows (CON)"),
              1u)
        << out;
    // Each name the bridge never takes is reported once, however many passes.
    for (const char* reason : {"reserved device name on Windows (CONIN$)", "reserved device name on Windows (COM0)"}) {
        EXPECT_EQ(occurrences(out, reason), 1u) << reason << "\n" << out;
    }
    EXPECT_EQ(occurrences(out, "the name holds a control character"), 2u) << out;
    EXPECT_TRUE(fs::exists(r.dir / "in" / "tab\tname.txt"));
    EXPECT_TRUE(fs::exists(r.dir / "in" / "new\nline.txt"));
    // A name's control characters are shown escaped: no line is forged.
    EXPECT_EQ(out.find('\t'), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "InputFileLeft tab\\tname.txt: input file tab\\tname.txt is left"), 1u) << out;
    EXPECT_EQ(occurrences(out, "\nline.txt"), 0u) << out;
    EXPECT_EQ(occurrences(out, "InputFileLeft new\\nline.txt: input file new\\nline.txt is left"), 1u) << out;
#endif
}

// The register's number read at start makes a kept job holding an open
// receipt on it block new claims: they wait in the input folder.
TEST(HeadlessRunner, AnOpenReceiptOfTheRegisterKeepsNewJobsWaiting) {
    HeadlessRun r;
    const fs::path folder = r.dir / "recovery" / "job-1-1";
    fs::create_directories(folder);
    test::writeFileBytes(folder / "old.txt", "S,1;x;1;1;\r\n");
    core::JobStoreRecord kept;
    kept.jobId = "job-1-1";
    kept.reasonCode = "claimed";
    kept.originalInputName = "old.txt";
    kept.payloadPath = core::pathToUtf8(folder / "old.txt");
    kept.expectedEcc = "02517985";
    kept.mutationSafety = core::MutationSafety::MutationMayHaveStarted;
    kept.currentStage = std::string(core::kStageFiscalCommandAboutToBeSent);
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(folder, kept, error)) << error;
    r.readRegister = [] {
        app::HeadlessRegisterFacts facts;
        facts.deviceNumber = "02517985";
        facts.receiptStateKnown = facts.receiptOpen = true;
        return facts;
    };
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 0);
    EXPECT_TRUE(fs::exists(r.dir / "in" / "a.txt"));
    EXPECT_EQ(core::readJobStoreRecord(folder)->lifecycleState, core::JobLifecycleState::ReceiptOpen);
    EXPECT_NE(r.out.str().find("open receipt on this ECC blocks new claims"), std::string::npos) << r.out.str();

    // Another register's open receipt is not this job's: work goes on.
    HeadlessRun other;
    other.readRegister = [] {
        app::HeadlessRegisterFacts facts;
        facts.deviceNumber = "99999999";
        facts.receiptStateKnown = facts.receiptOpen = true;
        return facts;
    };
    test::writeFileBytes(other.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(other.run(), 0);
    EXPECT_EQ(other.processor.calls(), 1);
    EXPECT_NE(other.out.str().find("has an open receipt that no kept job accounts for"), std::string::npos);
}

TEST(HeadlessRunner, JobsKeptInRecoveryDoNotBlockNewInput) {
    HeadlessRun r;
    core::JobStoreRecord kept;
    kept.jobId = "job-1-1";
    kept.reasonCode = "ambiguous_post_mutation";
    kept.originalInputName = "old.txt";
    const fs::path folder = r.dir / "recovery" / "job-1-1";
    fs::create_directories(folder);
    test::writeFileBytes(folder / "old.txt", "S,1;x;1;1;\r\n");
    kept.payloadPath = core::pathToUtf8(folder / "old.txt");
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(folder, kept, error)) << error;
    // A Z report the register refused: its record proves nothing changed,
    // and the line says so without speaking of a receipt.
    core::JobStoreRecord refusedZ;
    refusedZ.jobId = "job-1-3";
    refusedZ.reasonCode = "failure_after_possible_open_receipt";
    refusedZ.originalInputName = "z.txt";
    refusedZ.datecsCommandCode = "69";
    refusedZ.mutationSafety = core::MutationSafety::NoMutationOccurred;
    const fs::path zFolder = r.dir / "recovery" / "job-1-3";
    fs::create_directories(zFolder);
    test::writeFileBytes(zFolder / "z.txt", "A;Z\r\n");
    refusedZ.payloadPath = core::pathToUtf8(zFolder / "z.txt");
    ASSERT_TRUE(core::writeJobStoreRecord(zFolder, refusedZ, error)) << error;
    // A job whose record was set aside as damaged and whose file is gone is
    // kept too, and said so.
    const fs::path withoutFile = r.dir / "recovery" / "job-1-2";
    fs::create_directories(withoutFile);
    test::writeFileBytes(withoutFile / "job.meta", std::string(32, '\0'));
    test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 1);
    EXPECT_TRUE(fs::exists(folder / "old.txt")) << "the kept job is never run automatically";
    const std::string out = r.out.str();
    EXPECT_NE(out.find("Kept in recovery: old.txt ("), std::string::npos) << out;
    EXPECT_NE(out.find("Kept in recovery: z.txt (" + core::pathToUtf8(zFolder) +
                       ", reasonCode=failure_after_possible_open_receipt, mutationSafety=no_mutation_occurred): the "
                       "register refused the Z report; no receipt was printed for this job\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Kept in recovery: job-1-2 (" + core::pathToUtf8(withoutFile) +
                       ", reasonCode=record_damaged, mutationSafety=unknown): its record is damaged and no job file "
                       "is left; its outcome is not proven and its receipt may have been printed"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(withoutFile / "job.meta.damaged"));
}

}  // namespace
}  // namespace zlv::bridge_test

namespace zlv::bridge_test {
namespace {

// Two bridges on one store or one input folder: the second does not arm,
// claims nothing and says which process holds it; once the first is gone it
// runs.
TEST(HeadlessRunner, ASecondBridgeOnTheSameStoreOrInputFolderEndsWithThree) {
    struct Case {
        const char* name;
        bool sameStore;
        const char* said;
    };
    for (const Case& c :
         {Case{"same store", true, "the job store "}, Case{"same input folder", false, "the input folder "}}) {
        SCOPED_TRACE(c.name);
        HeadlessRun r;
        test::writeFileBytes(r.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
        // The headless store lies beside the settings file.
        const fs::path store = c.sameStore ? r.dir.path() : r.dir / "elsewhere";
        const fs::path input = c.sameStore ? r.dir / "other-in" : r.dir / "in";
        auto holder = std::make_unique<app::BridgeLocks>();
        ASSERT_TRUE(holder->acquire(store, input).ok);

        EXPECT_EQ(r.run(), 3);
        EXPECT_EQ(r.processor.calls(), 0);
        EXPECT_FALSE(r.events.has(BridgeEventKind::Armed));
        EXPECT_TRUE(fs::exists(r.dir / "in" / "a.txt"));
        const std::string expected =
            "Folder bridge cannot start: " + std::string(c.said) + core::pathToUtf8(c.sameStore ? store : input) +
            " is in use by another bridge (process " + std::to_string(platform::currentProcessId()) + ")\n";
        EXPECT_EQ(r.out.str(), expected);

        holder.reset();
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.processor.calls(), 1);
    }
}

// Another spelling of the input folder (a link to it; on Windows its
// extended-length form) with a store of its own: the second bridge ends with
// 3 before it cleans, inspects or sends anything, and never says it armed.
TEST(HeadlessRunner, ASecondBridgeOnAnotherSpellingOfTheInputFolderEndsWithThreeBeforeAnything) {
    HeadlessRun first;
    auto holder = std::make_unique<app::BridgeLocks>();
    ASSERT_TRUE(holder->acquire(first.dir.path(), first.dir / "in").ok);

    HeadlessRun r;
    fs::remove_all(r.dir / "in");
    test::writeFileBytes(first.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
#ifdef _WIN32
    const fs::path spelling = fs::path(L"\\\\?\\" + fs::absolute(first.dir / "in").wstring());
#else
    const fs::path spelling = r.dir / "link-to-in";
    fs::create_directory_symlink(first.dir / "in", spelling);
#endif
    r.settings.inputFolder = core::pathToUtf8(spelling);
    r.settingsFolder = r.dir / "second";
    r.armedLine = "Folder bridge armed for input folder: " + r.settings.inputFolder;
    bool asked = false;
    r.readRegister = [&asked] {
        asked = true;
        return app::HeadlessRegisterFacts{};
    };
    EXPECT_EQ(r.run(), 3);
    EXPECT_EQ(r.out.str(), "Folder bridge cannot start: the input folder " + r.settings.inputFolder +
                               " is in use by another bridge (process " + std::to_string(platform::currentProcessId()) +
                               ")\n");
    EXPECT_FALSE(asked) << "the register is not asked";
    EXPECT_EQ(r.processor.calls(), 0);
    EXPECT_TRUE(fs::exists(first.dir / "in" / "a.txt"));
    EXPECT_FALSE(fs::exists(r.dir / "second" / "work"));
    EXPECT_FALSE(fs::exists(r.dir / "second" / "recovery"));

    // Alone, that spelling works, and says it armed once it holds both.
    holder.reset();
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 1);
    EXPECT_NE(r.out.str().find(r.armedLine + "\n"), std::string::npos) << r.out.str();
}

// The store lies beside the settings file and relative folders are taken
// against its folder; a store an earlier version kept beside the input
// folder is taken in at start (said once), and one that would lie inside the
// input folder is refused.
TEST(HeadlessRunner, TheStoreLiesBesideTheSettingsFileAndAnOlderStoreIsTakenIn) {
    HeadlessRun r;
    const fs::path shop = r.dir / "shop";
    fs::create_directories(shop / "in");
    r.settingsFolder = shop;
    r.settings.inputFolder = "in";
    r.settings.outputFolder = "out";
    r.settings.errorFolder = "error";
    // Where the older bridge kept its store: the input folder's parent (a
    // relative text against the folder it was started in).
    ASSERT_EQ(app::formerHeadlessStoreRoot(core::pathToUtf8(shop.parent_path() / "older" / "in")),
              shop.parent_path() / "older");
    ASSERT_EQ(app::formerHeadlessStoreRoot("in", shop), shop / "in") << "a parentless text: the folder itself";

    const fs::path older = r.dir / "older";
    core::JobStoreRecord kept;
    kept.jobId = "job-1-1";
    kept.reasonCode = "ambiguous_post_mutation";
    kept.originalInputName = "old.txt";
    const fs::path folder = older / "recovery" / "job-1-1";
    fs::create_directories(folder);
    test::writeFileBytes(folder / "old.txt", "S,1;x;1;1;\r\n");
    kept.payloadPath = core::pathToUtf8(folder / "old.txt");
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(folder, kept, error)) << error;
    fs::create_directories(older / "recovery" / "not-a-job");

    const app::StoreAdoption adoption = app::adoptFormerJobStore(older, shop);
    EXPECT_EQ(adoption.moved, 1u);
    EXPECT_TRUE(adoption.left.empty());
    const auto moved = core::readJobStoreRecord(shop / "recovery" / "job-1-1");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->reasonCode, "ambiguous_post_mutation") << "the record came with its job";
    EXPECT_EQ(moved->payloadPath, core::pathToUtf8(shop / "recovery" / "job-1-1" / "old.txt"));
    EXPECT_TRUE(fs::exists(older / "recovery" / "not-a-job")) << "only the store's own job folders move";
    EXPECT_EQ(app::storeAdoptionLine(app::adoptFormerJobStore(older, shop), shop), "") << "said once";
    // A job of an id the store holds already stays where it is.
    fs::create_directories(older / "work" / "job-1-1");
    test::writeFileBytes(older / "work" / "job-1-1" / "old.txt", "S,1;x;1;1;\r\n");
    fs::create_directories(shop / "work" / "job-1-1");
    const app::StoreAdoption twice = app::adoptFormerJobStore(older, shop);
    EXPECT_EQ(twice.moved, 0u);
    ASSERT_EQ(twice.left.size(), 1u);
    EXPECT_NE(twice.left[0].find("holds a job of that id already"), std::string::npos) << twice.left[0];
    fs::remove_all(shop / "work");

    // The run: relative folders against the settings file's folder, the
    // kept job listed from the store beside it.
    test::writeFileBytes(shop / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.processor.calls(), 1);
    EXPECT_NE(r.out.str().find("Kept in recovery: old.txt (" + core::pathToUtf8(shop / "recovery" / "job-1-1")),
              std::string::npos)
        << r.out.str();
    EXPECT_FALSE(fs::exists(shop / "in" / "work"));
    EXPECT_FALSE(fs::exists(shop / "in" / "recovery"));

    // An older bridge still serving the older store (no job in it): this
    // run does not start beside it.
    {
        HeadlessRun beside;
        beside.settingsFolder = beside.dir / "new";
        fs::create_directories(beside.dir / "old" / "in");
        beside.settings.inputFolder = core::pathToUtf8(beside.dir / "old" / "in");
        app::BridgeLocks olderBridge;
        ASSERT_TRUE(olderBridge.acquire(beside.dir / "old", beside.dir / "elsewhere").ok);
        EXPECT_EQ(beside.run(), 3);
        EXPECT_NE(
            beside.out.str().find("Folder bridge cannot start: the job store " + core::pathToUtf8(beside.dir / "old") +
                                  " (where an earlier version kept it) is in use by another bridge"),
            std::string::npos)
            << beside.out.str();
        EXPECT_FALSE(fs::exists(beside.dir / "new" / "work"));
    }

    // The settings file inside the input folder: refused before anything.
    HeadlessRun inside;
    inside.settingsFolder = inside.dir / "in";
    inside.settings.inputFolder = ".";
    test::writeFileBytes(inside.dir / "in" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    EXPECT_EQ(inside.run(), 3);
    EXPECT_NE(inside.out.str().find("would lie inside the input folder"), std::string::npos) << inside.out.str();
    EXPECT_FALSE(fs::exists(inside.dir / "in" / "work"));
    EXPECT_FALSE(fs::exists(inside.dir / "in" / app::kJobStoreLockFileName));
}

#ifndef _WIN32
// The input folder removed while the bridge runs is said once each time it
// goes (as the start says it), and the bridge goes on when it is back.
// (Under Wine the program cannot remove a folder it watches itself; the
// program test against zelvane-sim removes it from outside.)
TEST(HeadlessRunner, AnInputFolderRemovedWhileRunningIsReportedOnceEachTime) {
    HeadlessRun r;
    const fs::path in = r.dir / "in";
    const std::string job = "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n";
    test::writeFileBytes(in / "a.txt", job);
    r.processor.setScript([&](const RealJobRequest& request, int) {
        RealJobResult result = ScriptedProcessor::success(request);
        std::error_code ec;
        fs::remove_all(in, ec);
        return result;
    });
    std::atomic<int> missing{0};
    app::HeadlessRunOptions options;
    std::atomic<bool> done{false};
    options.settingsFolder = r.dir.path();
    options.clock = &r.clock;
    options.processor = &r.processor;
    options.stop = &r.stop;
    options.out = &r.out;
    options.listener = [&](const BridgeEvent& e) {
        r.events.add(e);
        // Back with a second job after the first report.
        if (e.kind == BridgeEventKind::InputFolderMissing && ++missing == 1) {
            fs::create_directories(in);
            test::writeFileBytes(in / "b.txt", job);
        }
    };
    auto result = std::async(std::launch::async, [&] {
        const int rc = app::runFolderBridgeHeadless(r.settings, options);
        done = true;
        return rc;
    });
    while (!done) {
        if (r.clock.awaitWaiters(2, milliseconds(100))) r.clock.advance(milliseconds(500));
    }
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(r.processor.calls(), 2);
    EXPECT_EQ(missing.load(), 2);
    const std::string line =
        "InputFolderMissing: the input folder is missing; the bridge waits for it (" + core::pathToUtf8(in) + ")";
    EXPECT_EQ(occurrences(r.out.str(), line), 2u) << r.out.str();
}
#endif

}  // namespace
}  // namespace zlv::bridge_test
