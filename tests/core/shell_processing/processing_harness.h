#pragma once
// The shell model against the simulated register: the model's effects
// recorded (with the timers' intervals and what the settings window
// hears), its bridge on a stepped clock with the real job pipeline, the
// bridge's events collected and handed to the model as the main window
// would, and the register's journal for what reached it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/checks/print_width.h"
#include "core/pipeline/job_processors.h"
#include "core/shell/shell_model.h"
#include "core/util/path.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/core/checks/register_support.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace zlv::shell::processing_test {

namespace fs = std::filesystem;
using app::BridgeEvent;
using app::BridgeEventKind;

class RecordingEffects : public test::FakeEffects {
public:
    std::map<ShellTimer, std::chrono::milliseconds> intervals;  // of the timers running now
    std::vector<std::string> settingsWindow;                    // "busy armed=.. starting=..", "status ..."
    int failNextWorkers = 0;                                    // the next N workers cannot start (they throw)
    int workersRun = 0;

    void startTimer(ShellTimer t, std::chrono::milliseconds interval) override {
        FakeEffects::startTimer(t, interval);
        intervals[t] = interval;
    }
    void stopTimer(ShellTimer t) override {
        FakeEffects::stopTimer(t);
        intervals.erase(t);
    }
    bool timerRunning(ShellTimer t) const { return intervals.count(t) > 0; }
    bool runWorker(std::function<void()> work, std::function<void()> done) override {
        if (failNextWorkers > 0) {
            --failNextWorkers;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        if (failWorkers) return false;
        ++workersRun;
        return FakeEffects::runWorker(std::move(work), std::move(done));
    }
    void settingsWindowBusy(bool armed, bool starting) override {
        settingsWindow.push_back(std::string("busy armed=") + (armed ? "1" : "0") +
                                 " starting=" + (starting ? "1" : "0"));
    }
    void settingsWindowStatus(bool armed, std::string_view code, std::string_view detail) override {
        settingsWindow.push_back(std::string("status armed=") + (armed ? "1" : "0") + " code=" + std::string(code) +
                                 (detail.empty() ? "" : " detail=" + std::string(detail)));
    }
    std::vector<std::string> testingResults;  // the operation of each event handed to the settings window
    int reportsTaken = 0;
    void settingsWindowTestingResult(const app::BridgeEvent& event) override {
        testingResults.push_back(event.fileName);
    }
    void settingsWindowReportTaken() override { ++reportsTaken; }
    bool logged(std::string_view prefix) const { return !linesStartingWith(prefix).empty(); }
    // Balloons whose text contains the given text.
    int noticesWith(std::u16string_view text) const {
        int n = 0;
        for (const auto& notice : notices) n += notice.find(text) != std::u16string::npos;
        return n;
    }
};

class ShellOnRegister : public ::testing::Test {
protected:
    ShellOnRegister() {
        core::resetPrintColumnsCache();
        fx.folder = dir.path();
        fx.tray = &tray;
        fx.fixedClock.set(core::utcInstant(2025, 1, 15, 10, 20, 30));
        fs::create_directories(dir / "in");
        core::AppSettings& s = model.settings;
        s.uiLanguage = "en";
        const core::AppConfig link = sim.comConfig(core::pathToUtf8(dir / "logs"));
        s.connectionType = link.connectionType;
        s.comPort = link.comPort;
        s.baudRate = link.baudRate;
        s.datecsOperatorPassword = "9517";  // the simulated register's
        s.inputFolder = core::pathToUtf8(dir / "in");
        s.outputFolder = core::pathToUtf8(dir / "out");
        s.errorFolder = core::pathToUtf8(dir / "error");
        s.logFolder = core::pathToUtf8(dir / "logs");
        s.archiveFolder = core::pathToUtf8(dir / "archive");
        s.inputMask = "*.inp";
        s.stableFileChecks = 1;
        s.stableFileDelayMs = 0;
        s.pollIntervalMs = 500;
        model.configPath = dir / "Zelvane.ini";
        model.installTrayIcon();
        model.bridge.setJobProcessor(&processor);
        model.bridge.setJobStoreRoot(dir.path());
        model.bridge.updateSettings(s, 0);
        model.bridge.setEventListener([this](const BridgeEvent& e) { events.add(e); });
    }
    ~ShellOnRegister() override {
        model.bridge.requestStop();
        model.bridge.joinWorker();
        core::resetPrintColumnsCache();
    }

    // The events the bridge published since the last pump, handed to the
    // model in order (the main window's WM_APP+3).
    void pump() {
        const std::vector<BridgeEvent> all = events.all();
        for (; pumped < all.size(); ++pumped) model.handleBridgeEvent(all[pumped]);
    }
    void startWorker() { model.bridge.startWorker(); }
    // Steps the bridge's clock until pred holds, pumping events each time.
    bool stepUntil(const std::function<bool()>& pred, int maxSteps = 200) {
        for (int i = 0; i < maxSteps; ++i) {
            pump();
            if (pred()) return true;
            if (!clock.awaitWaiters(1)) break;
            clock.advance(std::chrono::milliseconds(500));
        }
        pump();
        return pred();
    }
    void dropExample(const std::string& name) {
        zlv::test::writeFileBytes(dir / "in" / name,
                                  zlv::test::readFileBytes(zlv::test::sourceDir() / "examples" / name));
    }
    std::vector<int> commands() { return checks_test::receivedCommands(sim.reg()); }
    std::size_t journalCount(const std::string& kind) { return sim.reg().journal().count(kind); }

    devicelink_test::SimLinkScope sim;
    zlv::test::TempDir dir;
    core::SteppedClock clock;
    RecordingEffects fx;
    test::FakeTrayShell tray;
    ShellModel model{fx, "en", clock};
    core::DefaultBridgeJobProcessor processor;
    bridge_test::EventLog events;
    std::size_t pumped = 0;
};

}  // namespace zlv::shell::processing_test
