// The Cash register and Testing pages through the window model, against the
// simulated register where they reach it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/connection_page_layout.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/diagnostics_report.h"
#include "core/settings_window/register_tests.h"
#include "core/settings_window/settings_collect.h"
#include "core/settings_window/testing_console_page.h"
#include "core/util/text.h"
#include "device/datecs/device_io.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/core/settings_window_checks/checks_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::settingswin {
namespace {

using testing::FakeSettingsHost;
using zlv::devicelink_test::SimLinkScope;

// Workers wait until the test lets them run (a check still running).
class DeferringHost : public FakeSettingsHost {
public:
    bool defer = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> pending;
    bool runWorker(std::function<void()> work, std::function<void()> done) override {
        if (!defer) return FakeSettingsHost::runWorker(std::move(work), std::move(done));
        pending.emplace_back(std::move(work), std::move(done));
        return true;
    }
    void runPending() {
        auto jobs = std::move(pending);
        for (auto& [work, done] : jobs) {
            work();
            if (!destroyed) done();
        }
    }
};

struct Window {
    DeferringHost host;
    EstimatingSettingsTextMeasurer measurer;
    std::unique_ptr<SettingsWindowModel> model;
    core::AppSettings source = core::defaultAppSettings();
    std::vector<app::QueuedTestingSellRequest> sells;

    explicit Window(const core::AppConfig& connection, std::vector<ComPortEntry> ports = {}) {
        setComPortListerForTesting([ports] { return ports; });
        static_cast<core::AppConfig&>(source) = connection;
        source.uiLanguage = "en";
        model = std::make_unique<SettingsWindowModel>(host, measurer);
        host.onDestroy = [this] { model->onDestroy(); };
        SettingsWindowOptions options;
        options.onTestingSell = [this](const app::QueuedTestingSellRequest& r) {
            sells.push_back(r);
            return app::QueuedDeviceCommandSubmitDisposition::Queued;
        };
        model->open(nullptr, source, options, nextSettingsSessionSerial());
        model->onCreate();
    }
    ~Window() { setComPortListerForTesting({}); }
    SettingsWindowState& state() { return model->state; }
    std::u16string card() { return state().textFields.at(ctl::kDeviceCard).text; }
};

TEST(CashRegisterPage, CheckOverTcpShowsTheRegisterInTheCard) {
    SimLinkScope sim;
    Window w(sim.tcpConfig());
    ASSERT_EQ(w.state().transportChoice, SettingsTransportChoice::Network);
    EXPECT_EQ(w.card(), u"Connection has not been tested yet");
    w.model->onControlCommand(ctl::kCheckRegister);
    const std::u16string card = w.card();
    // Over the network the card's status line names the endpoint.
    EXPECT_EQ(card.rfind(u"The register answered and identified itself (127.0.0.1:3999)\r\nDATECS DP-25X\r\n", 0), 0u)
        << core::wideToUtf8(card);
    EXPECT_NE(card.find(u"DP-25X \u00b7 02517985"), std::u16string::npos) << core::wideToUtf8(card);
    ASSERT_FALSE(w.host.boxes.empty());  // the operator asked: the result box
    EXPECT_EQ(w.host.boxes.back().title, u"Check cash register");
    EXPECT_TRUE(w.state().checkMessageVisible);
    EXPECT_TRUE(w.state().consoleModel.connected);
    EXPECT_FALSE(w.state().checkRunning);
    EXPECT_GT(sim.reg().journal().count("rx"), 0u);
}

TEST(CashRegisterPage, EditingTheEndpointDropsTheRunningCheck) {
    SimLinkScope sim;
    Window w(sim.tcpConfig());
    w.host.defer = true;
    w.model->onControlCommand(ctl::kCheckRegister);
    EXPECT_TRUE(w.state().checkRunning);
    EXPECT_EQ(w.card(), u"Checking connection...");
    w.state().textFields[ctl::kTcpPortField].setText(u"4000");
    w.model->populatePages();  // the edit's layout pass
    EXPECT_FALSE(w.state().checkRunning);
    EXPECT_EQ(w.card(), u"Connection has not been tested yet");
    w.host.runPending();  // the late result
    EXPECT_EQ(w.card(), u"Connection has not been tested yet");
    EXPECT_FALSE(w.state().lastInspectionValid);
    EXPECT_TRUE(w.host.boxes.empty());
}

TEST(CashRegisterPage, ComListKeepsTheConfiguredPort) {
    core::AppConfig com;
    com.connectionType = zlv::core::ConnectionKind::COM;
    com.comPort = "COM4";
    {
        Window w(com);
        EXPECT_EQ(w.state().dropDown(ctl::kComPortList).items, std::vector<std::u16string>{u"[COM4] \u2014 absent"});
        EXPECT_EQ(w.state().dropDown(ctl::kComPortList).selected, 0);
        EXPECT_FALSE(w.state().comListRunning);
    }
    ComPortEntry usb;
    usb.portName = "COM3";
    usb.kind = ComPortKind::UsbSerial;
    usb.displayName = "USB Serial Port (COM3)";
    ComPortEntry one;
    one.portName = "COM1";
    Window w(com, {usb, one});
    EXPECT_EQ(
        w.state().dropDown(ctl::kComPortList).items,
        (std::vector<std::u16string>{u"[COM1] (onboard)", u"[COM3] USB Serial Port (USB)", u"[COM4] \u2014 absent"}));
    // A refresh keeps the operator's choice.
    w.state().dropDown(ctl::kComPortList).selected = 1;
    w.model->onControlCommand(ctl::kRefreshComPorts);
    EXPECT_EQ(selectedComPortName(w.state()), "COM3");
    EXPECT_EQ(w.state().comListGeneration, 2);
    // A stale list is dropped.
    auto stale = std::make_unique<ComPortListMessage>();
    stale->generation = 1;
    onComPortListMessage(*w.model, std::move(stale));
    EXPECT_EQ(w.state().dropDown(ctl::kComPortList).items.size(), 2u);  // COM1, COM3
}

// What the window does for the connection outside the pages' commands: the
// COM ports are listed when it is created and again when its language
// changes (the selection kept), and the serial check runs each time the
// Testing page is shown.
TEST(CashRegisterPage, TheConnectionFollowsTheWindow) {
    SimLinkScope sim;
    ComPortEntry usb;
    usb.portName = "COM3";
    usb.kind = ComPortKind::UsbSerial;
    usb.displayName = "USB Serial Port (COM3)";
    Window w(sim.comConfig(), {usb});
    int inspections = 0;
    struct RestoreInspector {
        ~RestoreInspector() { setRegisterInspectorForTesting({}); }
    } restoreInspector;
    setRegisterInspectorForTesting([&](const core::AppConfig& c) {
        ++inspections;
        return core::inspectCashRegister(c);
    });
    EXPECT_EQ(w.state().comListGeneration, 1);
    const std::string selected = selectedComPortName(w.state());
    EXPECT_FALSE(selected.empty());
    w.state().editedSettings.uiLanguage = "ro";
    w.model->applyLanguage();
    EXPECT_EQ(w.state().comListGeneration, 2);
    EXPECT_EQ(selectedComPortName(w.state()), selected);
    EXPECT_EQ(inspections, 0);
    w.model->onControlCommand(ctl::kNavFirst + 3);
    EXPECT_EQ(inspections, 1);
    w.model->onControlCommand(ctl::kNavFirst);
    w.model->onControlCommand(ctl::kNavFirst + 3);
    EXPECT_EQ(inspections, 2);
    EXPECT_TRUE(w.host.boxes.empty());  // nobody asked: no result box
}

// An inspection that throws, over the network (a worker) or a serial cable
// (the GUI thread), ends the check with an error, is logged, and leaves the
// device lock free; a worker that gives no result ends the check too.
TEST(CashRegisterPage, AThrowingCheckEndsWithAnErrorAndIsLogged) {
    SimLinkScope sim;
    for (const bool network : {true, false}) {
        Window w(network ? sim.tcpConfig() : sim.comConfig());
        std::vector<std::string> logged;
        w.state().logLine = [&logged](std::string_view line) { logged.emplace_back(line); };
        setRegisterInspectorForTesting([](const core::AppConfig&) -> core::CashRegisterInspectionResult {
            throw std::runtime_error("port exploded");
        });
        w.host.boxes.clear();
        w.model->onControlCommand(ctl::kCheckRegister);
        setRegisterInspectorForTesting({});
        EXPECT_FALSE(w.state().checkRunning) << network;
        EXPECT_EQ(w.card().find(u"Checking"), std::u16string::npos) << network << " " << core::wideToUtf8(w.card());
        ASSERT_EQ(logged.size(), 1u) << network;
        EXPECT_EQ(logged[0], "connection check failed: port exploded");
        ASSERT_EQ(w.host.boxes.size(), 1u) << network;  // the operator asked: the outcome is shown
        EXPECT_NE(core::wideToUtf8(w.host.boxes[0].text).find("No connection"), std::string::npos)
            << core::wideToUtf8(w.host.boxes[0].text);
        std::recursive_mutex& io = device::datecs::deviceIoMutex();
        ASSERT_TRUE(io.try_lock()) << network;
        io.unlock();
    }
    Window w(sim.tcpConfig());
    std::vector<std::string> logged;
    w.state().logLine = [&logged](std::string_view line) { logged.emplace_back(line); };
    w.host.defer = true;
    w.model->onControlCommand(ctl::kCheckRegister);
    ASSERT_TRUE(w.state().checkRunning);
    ASSERT_EQ(w.host.pending.size(), 1u);
    w.host.pending[0].first = [] {};  // the worker dies before it makes a result
    w.host.runPending();
    EXPECT_FALSE(w.state().checkRunning);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "connection check failed: the worker ended without a result");
}

TEST(CashRegisterPage, SerialCheckBusyBoxOnlyWhenAsked) {
    SimLinkScope sim;
    Window w(sim.comConfig());
    int inspections = 0;
    // Put back on every way out of the test, a failed ASSERT too: the hook
    // refers to this test's locals.
    struct RestoreInspector {
        ~RestoreInspector() { setRegisterInspectorForTesting({}); }
    } restoreInspector;
    setRegisterInspectorForTesting([&](const core::AppConfig& c) {
        ++inspections;
        return core::inspectCashRegister(c);
    });
    checks_test::DeviceLockHeldElsewhere job;
    runAutomaticCheck(*w.model);
    EXPECT_TRUE(w.host.boxes.empty());
    w.model->onControlCommand(ctl::kCheckRegister);
    job.release();
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].title, u"Test connection");
    EXPECT_EQ(w.host.boxes[0].text, u"The register is busy with a fiscal job. Try again later.");
    EXPECT_EQ(inspections, 0);
    w.model->onControlCommand(ctl::kCheckRegister);
    EXPECT_EQ(inspections, 1);
    EXPECT_EQ(w.card().rfind(u"Connected", 0), 0u);
}

TEST(CashRegisterPage, DiagnosticsCopySaveAndPrint) {
    SimLinkScope sim;
    Window w(sim.comConfig());
    zlv::test::TempDir dir;
    w.host.saveAnswer = dir.path() / "Zelvane-diagnostic.txt";
    // Copy, Save, Print, then OK; the first press also checks the register.
    w.host.boxAnswers = {106, 107, 108, 1};
    w.model->onControlCommand(ctl::kDiagnostics);
    ASSERT_TRUE(w.state().lastInspectionValid);
    ASSERT_EQ(w.host.boxes.size(), 4u);
    // The title without the button's ellipsis.
    EXPECT_EQ(w.host.boxes[0].title, u"Diagnostics");
    // The box shows the report with its fields apart; copy and save keep it as it is.
    EXPECT_EQ(diagnosticsDisplayText(w.host.clipboard), w.host.boxes[0].text);
    EXPECT_NE(w.host.clipboard.find(u'\t'), std::u16string::npos);
    EXPECT_EQ(checks_test::readAll(*w.host.saveAnswer), core::wideToUtf8(w.host.clipboard));
    EXPECT_EQ(w.host.saveTitle, u"Save as TXT");
    ASSERT_EQ(w.host.printed.size(), 1u);
    EXPECT_NE(core::wideToUtf8(w.host.printed[0]).find("DP-25X"), std::string::npos);

    // A save into a folder that does not exist is reported.
    w.host.boxes.clear();
    w.host.saveAnswer = dir.path() / "missing" / "x.txt";
    w.host.boxAnswers = {107, 1, 1};
    w.model->onControlCommand(ctl::kDiagnostics);
    ASSERT_EQ(w.host.boxes.size(), 3u);
    EXPECT_EQ(w.host.boxes[1].title, u"Save as TXT");
    EXPECT_NE(core::wideToUtf8(w.host.boxes[1].text).find("Could not write to folder"), std::string::npos);
}

TEST(CashRegisterPage, OctetHitTestTies) {
    core::AppConfig tcp;
    tcp.connectionType = zlv::core::ConnectionKind::TCP;
    tcp.tcpHost = "192.168.1.50";
    tcp.tcpPort = 3999;
    Window w(tcp);
    w.model->populatePages();
    const ConnectionPageLayout& p = w.state().connectionPage;
    ASSERT_TRUE(p.octetMode);
    EXPECT_EQ(p.octetFields[0].valueText, u"192");
    EXPECT_EQ(p.octetFields[3].valueText, u"50");
    const float y = p.hostField.rect.top + 10;
    for (std::size_t i = 0; i < 3; ++i) {
        const RectF& left = p.octetFields[i].rect;
        const RectF& right = p.octetFields[i + 1].rect;
        const float middle = (left.right + right.left) / 2;
        EXPECT_EQ(octetFieldAtPoint(p, middle, y), 68 + static_cast<std::int32_t>(i)) << i;  // halfway: the left one
        EXPECT_EQ(octetFieldAtPoint(p, middle + 0.5f, y), 69 + static_cast<std::int32_t>(i)) << i;
        EXPECT_EQ(octetFieldAtPoint(p, left.left + 1, y), 68 + static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(octetFieldAtPoint(p, p.octetFields[3].rect.right - 1, y), 71);
    EXPECT_EQ(octetFieldAtPoint(p, p.octetFields[0].rect.left + 1, p.hostField.rect.bottom + 5), 0);
}

}  // namespace
}  // namespace zlv::settingswin
