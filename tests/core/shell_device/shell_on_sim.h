/*
 * Gives each test a bridge and shell model that share one temporary folder and one stepped clock,
 * with a simulated register behind them. The constructor wires settings, folders and callbacks but
 * starts no worker, so a test can first put files or recovery jobs in place. Once a test starts
 * the worker, bridge events collect under a mutex, and the test passes them to the model itself
 * when it wants the shell to react. Time moves on through stepUntil, and the destructor stops the
 * worker before the members go away.
 */
#pragma once
// The tray application's model with its operator actions over a scratch
// program folder (job store, input, output, error and log folders) and the
// simulated register, the bridge on a stepped clock and message boxes
// answered from a script.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/jobstore/job_record.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_model.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/waitable_clock.h"
#include "device/datecs/device_identity.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/core/checks/register_support.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace shell_sim_test {

namespace fs = std::filesystem;
using zlv::core::JobLifecycleState;
using zlv::core::JobStoreRecord;
using zlv::core::WaitingReason;

// Member order matters: model is built from fx and clock, and actions from model and env, so those
// must be declared first. Destruction runs in reverse, which keeps the simulated register alive
// until the model is gone.
struct ShellOnSim : ::testing::Test {
    zlv::devicelink_test::SimLinkScope sim;
    zlv::test::TempDir dir;
    zlv::core::SteppedClock clock;
    zlv::shell::test::FakeEffects fx;
    zlv::shell::ShellModel model{fx, "en", clock};
    zlv::shell::OperatorEnvironment env;
    zlv::shell::OperatorActions actions{model, env};
    std::vector<zlv::app::BridgeEvent> raised;
    int starts = 0;
    int pauses = 0;

    ShellOnSim() {
        fx.folder = dir.path();
        const zlv::core::AppConfig config = sim.tcpConfig(zlv::core::pathToUtf8(dir / "logs"));
        // Assigns only the AppConfig part of the settings. The single fields come after it,
        // because this assignment would overwrite those that belong to that part.
        static_cast<zlv::core::AppConfig&>(model.settings) = config;
        model.settings.uiLanguage = "en";
        model.settings.inputFolder = "input";
        model.settings.outputFolder = "output";
        model.settings.errorFolder = "error";
        model.settings.archiveFolder = "archive";
        model.settings.stableFileChecks = 1;
        model.settings.stableFileDelayMs = 0;
        // The archive and recovery folders are not created here; addRecoveryJob makes the recovery
        // folder when it needs one.
        for (const char* f : {"input", "output", "error", "logs"}) fs::create_directories(dir / f);
        model.bridge.setJobStoreRoot(dir.path());
        model.bridge.setJobProcessor(&model.jobProcessor);
        model.bridge.setCommandExecutor(&model.commandExecutor);
        // The lock lets the worker add events while the test thread reads them through
        // eventsSoFar.
        model.bridge.setEventListener([this](const zlv::app::BridgeEvent& e) {
            std::lock_guard<std::mutex> g(eventsMutex);
            bridgeEvents.push_back(e);
        });
        model.bridge.updateSettings(model.settings, 1);
        model.trayIcon.added = true;  // balloons reach the effects
        // Only counts the request: nothing is armed and the bool is ignored.
        env.startProcessing = [this](bool) { ++starts; };
        // Clears both armed flags, the shell's and the bridge's, so the two stay in step.
        env.pauseProcessing = [this] {
            ++pauses;
            model.status.armed = false;
            model.bridge.setArmed(false);
        };
        env.handleBridgeEvent = [this](const zlv::app::BridgeEvent& e) { raised.push_back(e); };
    }
    ~ShellOnSim() override {
        // The worker must be joined here: the listener uses eventsMutex and bridgeEvents, which
        // are declared after model and so are destroyed before it.
        model.bridge.requestStop();
        model.bridge.joinWorker();
    }

    fs::path input() const { return dir / "input"; }
    fs::path error() const { return dir / "error"; }
    fs::path recovery() const { return dir / "recovery"; }

    // The register's number as the shell learns it from command 90.
    std::string simEcc() {
        const auto id = zlv::device::datecs::readDatecsDeviceIdentity(model.settings, 0);
        return id.outDeviceNumber.empty() ? id.fiscalNumber : id.outDeviceNumber;
    }
    void connectToSim() {
        model.status.device.deviceEcc = simEcc();
        model.status.device.identified = true;
        model.status.device.connectionText = "Connected";
    }

    // A job kept in the recovery area: its file and its record.
    JobStoreRecord addRecoveryJob(const std::string& id, const std::string& name, WaitingReason reason,
                                  const std::string& command, const std::string& ecc, const std::string& slip = {},
                                  JobLifecycleState state = JobLifecycleState::Unverified) {
        // The folder is named after the job id, which is how record() finds the job again.
        const fs::path folder = recovery() / id;
        fs::create_directories(folder);
        zlv::test::writeFileBytes(folder / name, "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
        JobStoreRecord r;
        r.jobId = id;
        r.originalInputName = name;
        r.reason = reason;
        r.reasonCode = std::string(zlv::core::waitingReasonText(reason));
        r.payloadPath = zlv::core::pathToUtf8(folder / name);
        r.claimPath = r.payloadPath;
        r.inputFolder = zlv::core::pathToUtf8(input());
        r.datecsCommandCode = command;
        r.expectedEcc = ecc;
        r.slipNumber = slip;
        r.lifecycleState = state;
        r.mutationSafety = zlv::core::MutationSafety::MutationMayHaveStarted;
        r.currentStage = "executing";
        std::string error;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(zlv::core::writeJobStoreRecord(folder, r, error)) << error;
        return r;
    }
    std::optional<JobStoreRecord> record(const std::string& id) {
        return zlv::core::readJobStoreRecord(recovery() / id);
    }
    std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        // A missing folder sets ec and gives an empty list instead of throwing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(zlv::core::pathToUtf8(it->path().filename()));
        }
        // Directory order is unspecified, so sorting makes comparisons repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A receipt check's verdict for the job the card shows, made now.
    void checkedNow(zlv::app::PreservedReceiptVerdict verdict) {
        const auto wj = actions.waitingJob();
        // On failure this leaves only the helper, and the calling test runs on.
        ASSERT_TRUE(wj.has_value());
        model.storeReceiptVerdict(verdict, zlv::shell::receiptCheckJobKey(*wj), {}, model.receiptCheckMomentNow());
    }
    bool logged(std::string_view prefix) const { return !fx.linesStartingWith(prefix).empty(); }
    std::vector<int> sentToRegister() { return checks_test::receivedCommands(sim.reg()); }
    std::vector<zlv::app::BridgeEvent> eventsSoFar() {
        // Returns a copy, so callers can loop over it without holding the lock.
        std::lock_guard<std::mutex> g(eventsMutex);
        return bridgeEvents;
    }
    // Steps the bridge's clock until pred holds.
    bool stepUntil(const std::function<bool()>& pred, int maxSteps = 200) {
        // Each step waits for a thread to sleep on the clock, then advances 500 ms; 200 steps
        // cover at most 100 simulated seconds. The predicate runs on the test thread beside a live
        // worker, so shared data must be read under its lock.
        for (int i = 0; i < maxSteps; ++i) {
            if (pred()) return true;
            // With no waiter there is nothing to wake, so the last look at pred decides.
            if (!clock.awaitWaiters(1)) return pred();
            clock.advance(std::chrono::milliseconds(500));
        }
        return pred();
    }

    std::mutex eventsMutex;
    std::vector<zlv::app::BridgeEvent> bridgeEvents;
};

}  // namespace shell_sim_test
