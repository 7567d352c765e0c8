// A result file the bridge could not write where its name puts it, found
// before the job runs: the job goes to the error folder with nothing sent and
// the job behind it runs. The program's own logs in the input folder are
// never jobs.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/bridge/folder_loops.h"
#include "core/util/path.h"
#include "platform/path_kind.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/support/test_support.h"

namespace zlv::bridge_test {
namespace {

namespace fs = std::filesystem;
using K = app::BridgeEventKind;
using core::pathToUtf8;

std::string claimedName(const core::RealJobRequest& r) { return r.originalInputName; }

TEST(BridgeResultPath, AResultPathNoFileCanTakeSendsNothingAndTheNextJobRuns) {
    struct Case {
        const char* name;
        // Makes the first job's result name unusable; the second's stays free.
        std::function<void(BridgeHarness&)> make;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a folder at the name in replace mode",
         [](BridgeHarness& h) {
             h.settings.outFileMode = "replace";
             fs::create_directories(h.out() / "a.out" / "inside");
         },
         "it is a folder"},
        {"a folder at the name in append mode",
         [](BridgeHarness& h) {
             h.settings.outFileMode = "append";
             fs::create_directories(h.out() / "a.out");
         },
         "it is a folder"},
    };
#ifndef _WIN32
    // A long first job name puts its result path past the system's limit;
    // the short second one stays within it (and the test's own writer,
    // which on Windows stops at the plain limit, can write it).
    cases.push_back({"a result path past the system's limit",
                     [](BridgeHarness& h) {
                         const std::size_t length = platform::pathUnitLimit() - 100;
                         std::string folder = pathToUtf8(h.base / "o");
                         while (folder.size() + 201 < length) folder += "/" + std::string(200, 'd');
                         folder += "/" + std::string(length - folder.size() - 1, 'e');
                         h.settings.outputFolder = folder;
                     },
                     "more than the"});
    cases.push_back({"a link that points nowhere in replace mode",
                     [](BridgeHarness& h) {
                         h.settings.outFileMode = "replace";
                         fs::create_directories(h.out());
                         fs::create_symlink(h.base / "gone", h.out() / "a.out");
                     },
                     "it is a link that points nowhere"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeHarness h;
        c.make(h);
        const bool longName = std::string(c.name).find("limit") != std::string::npos;
        const std::string first = longName ? "a" + std::string(200, 'x') + ".txt" : "a.txt";
        h.drop(first);
        h.drop("b.txt");
        h.start();
        ASSERT_TRUE(h.stepUntil([&] { return h.processor.calls() == 1 && h.events.count(K::SourceDeleted) == 1; }))
            << h.events.dump();
        h.settle();
        EXPECT_EQ(h.processor.calls(), 1);
        EXPECT_EQ(claimedName(h.processor.requests().at(0)), "b.txt");
        const BridgeEvent moved = h.events.last(K::MovedToError);
        EXPECT_EQ(moved.fileName, first);
        EXPECT_NE(moved.message.find("the result file cannot be written (nothing was sent): "), std::string::npos)
            << moved.message;
        EXPECT_NE(moved.message.find(c.reason), std::string::npos) << moved.message;
        EXPECT_TRUE(fs::exists(h.error() / first));
        EXPECT_FALSE(h.events.has(K::PreMutationConnectionFailed));
        EXPECT_TRUE(h.bridge.armed());
        if (!longName) {
            EXPECT_TRUE(fs::is_directory(h.out() / "a.out") || fs::is_symlink(h.out() / "a.out"));
        }
    }
}

// An earlier result file that another program holds: the job waits and runs
// again, and what is said names the result file, never the connection.
TEST(BridgeResultPath, AHeldEarlierResultFileIsNamedNotTheConnection) {
    BridgeHarness h;
    h.settings.outFileMode = "replace";
    h.processor.setScript([](const core::RealJobRequest& request, int call) {
        if (call > 0) return ScriptedProcessor::success(request);
        core::RealJobResult r = ScriptedProcessor::status(
            core::RealJobFinalStatus::ExecutionFailed,
            "the earlier result file " + request.outputPath + " cannot be replaced (nothing was sent): held (32)");
        r.validationOk = r.identityReadOk = true;
        r.resultFileBlocked = true;
        r.outputPath = request.outputPath;
        return r;
    });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted, 400)) << h.events.dump();
    EXPECT_EQ(h.processor.calls(), 2);
    EXPECT_EQ(h.events.count(K::ResultFileBlocked), 1);
    const BridgeEvent held = h.events.last(K::ResultFileBlocked);
    EXPECT_NE(held.message.find("a.out cannot be replaced"), std::string::npos) << held.message;
    EXPECT_NE(held.path.find("a.out"), std::string::npos) << held.path;
    EXPECT_FALSE(h.events.has(K::PreMutationConnectionFailed)) << h.events.dump();
    EXPECT_FALSE(h.events.has(K::PreMutationRetry)) << h.events.dump();
    EXPECT_FALSE(h.events.has(K::ConnectionRecovered)) << h.events.dump();
}

// The log folder is the input folder and the mask takes some of the logs'
// names but none a settings check tries: the bridge still never takes one.
TEST(BridgeResultPath, TheProgramsOwnLogFilesAreNeverTaken) {
    BridgeHarness h;
    h.settings.logFolder = h.settings.inputFolder;
    h.settings.inputMask = "job_2025*";
    ASSERT_TRUE(core::folderLoopProblems(h.settings, h.base).empty());
    h.drop("job_20250101.log", "a log line\r\n");
    h.drop("job_2025_sale.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
    h.settle();
    EXPECT_EQ(h.processor.calls(), 1);
    EXPECT_EQ(claimedName(h.processor.requests().at(0)), "job_2025_sale.txt");
    EXPECT_EQ(test::readFileBytes(h.input() / "job_20250101.log"), "a log line\r\n");
}

}  // namespace
}  // namespace zlv::bridge_test
