// Crash points of a job's finalisation: a child process runs the bridge with
// the real pipeline against the simulated register and ends itself without
// warning at the point; the parent looks at what is on disk, starts a bridge
// again on the same folders against a register that records everything, and
// checks that the job lands in the recovery area and is never run again.
// POSIX only (fork); the process-level crash points over zelvane-sim run in
// folder_bridge_on_sim.sh.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/checks/print_width.h"
#include "core/jobstore/job_record.h"
#include "core/pipeline/job_processors.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
constexpr int kCrashed = 77;

// Runs the real pipeline, then (when told) ends the process at once.
class CrashAfterProcessing : public core::IRealJobProcessor {
public:
    bool crash = false;
    RealJobResult process(const RealJobRequest& request) override {
        RealJobResult r = inner_.process(request);
        if (crash) ::_exit(kCrashed);
        return r;
    }

private:
    core::DefaultBridgeJobProcessor inner_;
};

struct CrashRun {
    devicelink_test::SimLinkScope sim;
    BridgeHarness h;
    CrashAfterProcessing processor;

    explicit CrashRun(const fs::path& root) : h(root) {
        core::resetPrintColumnsCache();
        const core::AppConfig link = sim.comConfig(core::pathToUtf8(root / "logs"));
        h.settings.connectionType = link.connectionType;
        h.settings.comPort = link.comPort;
        h.settings.baudRate = link.baudRate;
        h.settings.inputMask = "*.inp";
        h.settings.datecsOperatorPassword = "9517";
        h.bridge.setJobProcessor(&processor);
    }
};

// Forks; the child drops the sample receipt and runs the bridge until the
// crash hook set up by arm() ends it. Returns the child's exit status.
int runChildUntilCrash(const fs::path& root, const std::function<void(CrashRun&)>& arm) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        {
            CrashRun s(root);
            arm(s);
            s.h.drop("cash_sale_units.inp",
                     test::readFileBytes(test::sourceDir() / "examples" / "cash_sale_units.inp"));
            s.h.start();
            s.h.stepUntil([] { return false; }, 50);
        }
        ::_exit(1);  // the crash point was never reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the bridge again on the folders and lets it run a few passes.
void restartAndExpectRecoveryOnly(const fs::path& root, core::JobLifecycleState expectedState,
                                  const std::string& expectedStage) {
    CrashRun s(root);
    s.h.start();
    for (int i = 0; i < 6; ++i) s.h.step();
    EXPECT_EQ(s.sim.reg().journal().count("rx"), 0u) << "the restart sent nothing to the register";
    EXPECT_FALSE(s.h.events.has(K::JobStarted)) << s.h.events.dump();
    EXPECT_TRUE(s.h.jobFolders(s.h.work()).empty());
    const auto kept = s.h.jobFolders(s.h.recovery());
    ASSERT_EQ(kept.size(), 1u);
    const auto record = core::readJobStoreRecord(kept[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lifecycleState, expectedState);
    EXPECT_EQ(record->currentStage, expectedStage);
    EXPECT_TRUE(s.h.bridge.armed()) << "a job kept in recovery does not block new input";
}

// Starts the bridge again on the folders: the printed job's disposition is
// finished (its file archived or deleted, as the input action asks) and
// reported; nothing is sent and nothing is kept.
void restartAndExpectFinished(const fs::path& root, bool archive) {
    CrashRun s(root);
    if (archive) s.h.settings.successInputAction = core::SuccessInputAction::Archive;
    s.h.start();
    for (int i = 0; i < 6; ++i) s.h.step();
    EXPECT_EQ(s.sim.reg().journal().count("rx"), 0u) << "the restart sent nothing to the register";
    EXPECT_FALSE(s.h.events.has(K::JobStarted)) << s.h.events.dump();
    EXPECT_TRUE(s.h.jobFolders(s.h.work()).empty());
    EXPECT_TRUE(s.h.jobFolders(s.h.recovery()).empty()) << s.h.events.dump();
    EXPECT_TRUE(s.h.events.has(K::StoreEntryLeft)) << s.h.events.dump();
    EXPECT_FALSE(fs::exists(root / "in" / "cash_sale_units.inp"));
    EXPECT_EQ(fs::exists(root / "archive" / "cash_sale_units.inp"), archive);
    EXPECT_TRUE(s.h.bridge.armed());
}

// The result file is written only after the record that says the receipt
// closed: a run stopped after it finds a printed job, never one whose
// outcome is unknown while the point-of-sale program has its success answer.
TEST(BridgeCrash, AfterTheResultFileBeforeFinalisation) {
    for (const bool archive : {false, true}) {
        test::TempDir root;
        ASSERT_EQ(runChildUntilCrash(root.path(),
                                     [&](CrashRun& s) {
                                         s.processor.crash = true;
                                         if (archive)
                                             s.h.settings.successInputAction = core::SuccessInputAction::Archive;
                                     }),
                  kCrashed);
        // The receipt printed and its result file is there; the job is still in work.
        EXPECT_TRUE(fs::exists(root / "out" / "cash_sale_units.out"));
        const auto work = BridgeHarness(root.path()).jobFolders(root / "work");
        ASSERT_EQ(work.size(), 1u);
        const auto record = core::readJobStoreRecord(work[0]);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->currentStage, core::kStageFiscalConfirmed);
        restartAndExpectFinished(root.path(), archive);
    }
}

// Stopped at the record written before the first fiscal command: the job
// may have printed and is kept, never run again.
TEST(BridgeCrash, AfterTheRecordBeforeTheFirstFiscalCommand) {
    test::TempDir root;
    const int status = runChildUntilCrash(root.path(), [](CrashRun& s) {
        s.h.store.afterWrite = [](const fs::path&, std::string_view content) {
            if (content.find("currentStage=fiscal_command_about_to_be_sent") != std::string_view::npos)
                ::_exit(kCrashed);
        };
    });
    ASSERT_EQ(status, kCrashed);
    restartAndExpectRecoveryOnly(root.path(), core::JobLifecycleState::Unverified,
                                 std::string(core::kStageFiscalCommandAboutToBeSent));
    EXPECT_FALSE(fs::exists(root / "in" / "cash_sale_units.inp"));
}

// Stopped at the record that says the receipt closed, before the result
// file: the job was printed, and the next start finishes it as such.
TEST(BridgeCrash, AfterTheConfirmedRecordBeforeTheResultFile) {
    test::TempDir root;
    const int status = runChildUntilCrash(root.path(), [](CrashRun& s) {
        s.h.store.afterWrite = [](const fs::path&, std::string_view content) {
            if (content.find("lifecycleState=resolved") != std::string_view::npos) ::_exit(kCrashed);
        };
    });
    ASSERT_EQ(status, kCrashed);
    EXPECT_FALSE(fs::exists(root / "out" / "cash_sale_units.out"));
    restartAndExpectFinished(root.path(), false);
}

}  // namespace
}  // namespace zlv::bridge_test

#endif  // _WIN32
