/*
 * Covers how a connection check is run and how its outcome reaches the settings window state. A
 * background check goes from beginBackgroundCheck through runConnectionCheck to a message, which
 * acceptConnectionCheckResult must approve; a serial check runs at once, but only if the device
 * lock is free. applyIdentity and applyInspectionResult then record the checked endpoint, the
 * config that passed and the console's connected flag, and deviceCardText turns the state into
 * text. All but one of the tests use hand-made results or stub functions; that one talks to a
 * simulated register.
 */
#include "core/settings_window/connection_check.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "device/datecs/device_io.h"
#include "tests/core/settings_window_checks/checks_test_support.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace zlv::settingswin {
namespace {

using shell::ConnectionTestStatus;
using zlv::devicelink_test::SimLinkScope;

// The defaults are the endpoint most tests treat as the checked one, so a test passes only what
// should differ from it.
core::AppConfig comConfig(std::string port = "COM7", std::int32_t baud = 115200) {
    core::AppConfig c;
    c.connectionType = zlv::core::ConnectionKind::COM;
    c.comPort = std::move(port);
    c.baudRate = baud;
    return c;
}

TEST(ConnectionCheck, ApplyIdentityTable) {
    struct Case {
        const char* name;
        bool commandSent;
        bool ok;
        std::string raw;
        std::string classification;
        std::vector<std::string> warnings;
        ConnectionTestStatus status;
        bool configKept;
        bool notFiscalized;
    };
    // The status follows how far the exchange got. No command sent means the port was unavailable,
    // a command without any raw answer is a failed connection, and an answer that could not be
    // used ("zz") is a device response error. A register that is not fiscalised still counts as
    // connected.
    const std::vector<Case> cases = {
        {"read", true, true, "x", "OK", {}, ConnectionTestStatus::Connected, true, false},
        {"not fiscalised",
         true,
         true,
         "x",
         "OK",
         {"Device is not fiscalized (byte 5 bit 3 clear); service documents only."},
         ConnectionTestStatus::Connected,
         true,
         true},
        {"port not opened", false, false, "", "TRANSPORT_ERR", {}, ConnectionTestStatus::PortUnavailable, false, false},
        {"transport failure",
         true,
         false,
         "",
         "transport timeout",
         {},
         ConnectionTestStatus::ConnectionFailed,
         false,
         false},
        {"garbled answer",
         true,
         false,
         "zz",
         "PROTOCOL_ERR",
         {},
         ConnectionTestStatus::DeviceResponseError,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsWindowState state;
        state.editedSettings.connectionType = zlv::core::ConnectionKind::COM;
        state.editedSettings.comPort = "COM7";
        state.editedSettings.baudRate = 115200;
        // A failed check must clear this older success, otherwise the state would go on vouching
        // for an endpoint after a failure.
        state.checkedEndpointConfig = comConfig("COM1");  // an older success
        app::ServiceConsoleModel& console = state.consoleModel;
        // Starts as connected so that the failing rows prove the flag is actively cleared.
        console.connected = true;
        device::datecs::DatecsDeviceIdentity id;
        id.commandSent = c.commandSent;
        id.ok = c.ok;
        id.rawResponse = c.raw;
        id.classification = c.classification;
        // Left empty on purpose: the endpoint must then show "DATECS".
        id.manufacturer = "";
        id.model = "DP-25X";
        id.fiscalNumber = "FISCAL01";
        // outDeviceNumber is preferred as the device number. In the failing rows it is empty and
        // fiscalNumber, "FISCAL01", takes its place.
        id.outDeviceNumber = c.ok ? "02517985" : "";
        id.serialNumber = "DT123";
        id.warnings = c.warnings;
        applyIdentity(state, id, comConfig());
        EXPECT_TRUE(state.checkedEndpointValid);
        EXPECT_TRUE(state.checkedEndpoint.tested);
        EXPECT_EQ(state.checkedEndpoint.status, c.status);
        EXPECT_EQ(state.checkedEndpoint.manufacturer, "DATECS");
        EXPECT_EQ(state.checkedEndpoint.comPort, "COM7");
        EXPECT_EQ(state.checkedEndpoint.deviceNumber, c.ok ? "02517985" : "FISCAL01");
        EXPECT_EQ(state.checkedEndpoint.serialNumber, "DT123");
        // This flag comes from the warning text in the identity, which has no separate field for
        // it here.
        EXPECT_EQ(state.checkedEndpoint.notFiscalized, c.notFiscalized);
        EXPECT_EQ(state.checkedEndpointConfig.has_value(), c.configKept);
        EXPECT_EQ(console.connected, c.configKept);
    }
}

TEST(ConnectionCheck, ApplyInspectionTable) {
    struct Case {
        const char* name;
        bool connected;
        bool identified;
        bool fiscalizedKnown;
        bool fiscalized;
        std::string editedPort;  // the settings being edited now
        bool configAfter;
        bool consoleConnected;
        bool receiptRead;
    };
    // Only an identified register leaves a checked config behind. In the second row COM7 passed
    // but the user has since switched to COM8: the success is kept, while the console is not
    // marked connected because it would work with the edited endpoint.
    const std::vector<Case> cases = {
        {"identified", true, true, true, true, "COM7", true, true, true},
        {"identified, edited since", true, true, true, true, "COM8", true, false, true},
        {"known not fiscalised", true, true, true, false, "COM7", true, true, true},
        {"answered, not identified", true, false, false, true, "COM7", false, false, false},
        {"silent", false, false, false, true, "COM7", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsWindowState state;
        // Assigns only the AppConfig part of the settings; members that AppSettings adds keep
        // their values.
        static_cast<core::AppConfig&>(state.editedSettings) = comConfig(c.editedPort);
        state.editedSettings.uiLanguage = "en";
        state.checkedEndpointConfig = comConfig();  // kept unless the register was silent
        app::ServiceConsoleModel& console = state.consoleModel;
        core::CashRegisterInspectionResult in;
        in.connected = c.connected;
        in.identified = c.identified;
        in.fiscalizedKnown = c.fiscalizedKnown;
        in.fiscalized = c.fiscalized;
        in.model = "DP-25X";
        in.ecc = "02517985";
        in.actualPort = c.identified ? "COM7" : "";
        // The rate found, 9600, differs from the 115200 in comConfig(). The endpoint and the card
        // show the found rate, and the difference does not count as an edit: the first row still
        // connects the console.
        in.baud = c.identified ? 9600 : 0;
        in.command76Answered = c.receiptRead;
        in.receiptStatusKnown = c.receiptRead;
        in.identity.ok = c.identified;
        in.identity.commandSent = c.connected;
        in.identity.rawResponse = c.connected ? "x" : "";
        in.identity.model = "DP-25X";
        // The return value tells the caller whether the receipt status was read, which in this
        // table goes together with command 76 having been answered.
        const bool receipt = applyInspectionResult(state, in, comConfig());
        EXPECT_TRUE(state.lastInspectionValid);
        EXPECT_EQ(state.checkedEndpointConfig.has_value(), c.configAfter);
        EXPECT_EQ(console.connected, c.consoleConnected);
        EXPECT_EQ(receipt, c.receiptRead);
        if (c.identified) {
            EXPECT_EQ(state.checkedEndpoint.status, ConnectionTestStatus::Connected);
            EXPECT_EQ(state.checkedEndpoint.baudRate, 9600);
            EXPECT_EQ(state.checkedEndpoint.notFiscalized, !c.fiscalized);
            // The card has four lines, each closed by \r\n: status, maker and model, port and
            // rate, then model and device number.
            EXPECT_EQ(deviceCardText(state),
                      u"Connected\r\nDATECS DP-25X\r\nCOM7 \u00b7 9600\r\nDP-25X \u00b7 02517985\r\n");
        }
    }
}

// One finished message is offered again and again while the state around it changes. It is
// accepted only if the window is open, the session matches, the edited endpoint is still the
// checked one and the generation has not moved on.
TEST(ConnectionCheck, ResultAcceptanceAndTheEndpointRule) {
    SettingsWindowState state;
    state.editedSettings.uiLanguage = "en";
    state.sessionSerial = 4;
    core::AppConfig& edited = state.editedSettings;
    // edited refers to the settings inside state, so the baud changes further down are seen by the
    // acceptance check.
    edited = comConfig();
    const ConnectionCheckRequest request = beginBackgroundCheck(state, edited, true, false);
    EXPECT_TRUE(state.checkRunning);
    EXPECT_EQ(deviceCardText(state), u"Checking connection...");
    // The stub answers in place of a device, so the check completes here on the test's own thread.
    ConnectionCheckMessage m = runConnectionCheck(request, [](const core::AppConfig&) {
        core::CashRegisterInspectionResult r;
        r.connected = true;
        return r;
    });
    EXPECT_TRUE(m.inspection.connected);
    EXPECT_TRUE(acceptConnectionCheckResult(state, m));
    state.closing = true;
    EXPECT_FALSE(acceptConnectionCheckResult(state, m));
    // Restored so that the refusals below can only come from the condition each of them changes.
    state.closing = false;

    ConnectionCheckMessage foreign = m;
    foreign.sessionSerial = 3;  // an earlier settings window
    EXPECT_FALSE(acceptConnectionCheckResult(state, foreign));
    foreign.sessionSerial = 0;
    state.sessionSerial = 0;
    // Serial 0 means no session: it is refused even though both sides are equal.
    EXPECT_FALSE(acceptConnectionCheckResult(state, foreign));
    state.sessionSerial = 4;

    // A baud change while the check runs abandons it; the late result is dropped.
    edited.baudRate = 9600;
    // Refused even before the check is abandoned, because the edited rate 9600 no longer equals
    // the checked 115200.
    EXPECT_FALSE(acceptConnectionCheckResult(state, m));
    // Returns true only if a running check was dropped, so the second call below returns false.
    EXPECT_TRUE(abandonCheckOnEndpointEdit(state));
    EXPECT_FALSE(state.checkRunning);
    EXPECT_FALSE(state.checkConfig);
    edited.baudRate = 115200;  // even edited back, the generation moved on
    EXPECT_FALSE(acceptConnectionCheckResult(state, m));
    EXPECT_FALSE(abandonCheckOnEndpointEdit(state));  // nothing runs any more
    EXPECT_EQ(deviceCardText(state), u"Connection has not been tested yet");
}

// A serial cable or a network connection may be checked when all four flags are false; Bluetooth
// may not. Each of the last four lines sets a single flag, showing that any one of them is enough
// to block the check.
TEST(ConnectionCheck, Guards) {
    using C = SettingsTransportChoice;
    EXPECT_TRUE(connectionCheckAllowed(false, false, false, false, C::SerialCable));
    EXPECT_TRUE(connectionCheckAllowed(false, false, false, false, C::Network));
    EXPECT_FALSE(connectionCheckAllowed(false, false, false, false, C::Bluetooth));
    EXPECT_FALSE(connectionCheckAllowed(true, false, false, false, C::Network));
    EXPECT_FALSE(connectionCheckAllowed(false, true, false, false, C::Network));
    EXPECT_FALSE(connectionCheckAllowed(false, false, true, false, C::Network));
    EXPECT_FALSE(connectionCheckAllowed(false, false, false, true, C::Network));
}

// The lock, unlock and inspect steps are passed in and counted, so the order of events can be
// proved without a device or a real mutex.
TEST(ConnectionCheck, SerialCheckOnlyWithAFreeLock) {
    int inspections = 0;
    auto inspect = [&](const core::AppConfig&) {
        ++inspections;
        return core::CashRegisterInspectionResult{};
    };
    int unlocks = 0;
    // Runs the busy case for a check the user asked for and for an automatic one; they differ only
    // in whether a message box is wanted.
    for (const bool user : {true, false}) {
        const SerialCheckRun busy = runSerialCheckIfFree(
            comConfig(), user, [] { return false; }, [&] { ++unlocks; }, inspect);
        EXPECT_TRUE(busy.busy);
        EXPECT_FALSE(busy.ran);
        EXPECT_EQ(busy.showBusyBox, user);  // an automatic check stays silent
    }
    EXPECT_EQ(inspections, 0);
    // A failed try must not be followed by an unlock: unlocking a mutex the thread does not own is
    // undefined behaviour.
    EXPECT_EQ(unlocks, 0);
    const SerialCheckRun free = runSerialCheckIfFree(
        comConfig(), true, [] { return true; }, [&] { ++unlocks; }, inspect);
    EXPECT_TRUE(free.ran);
    EXPECT_FALSE(free.showBusyBox);
    EXPECT_EQ(inspections, 1);
    // One successful lock is matched by exactly one unlock.
    EXPECT_EQ(unlocks, 1);
}

// The two-argument call works with the real device mutex and the simulated link, first while
// another thread holds the mutex and then with it free.
TEST(ConnectionCheck, SerialCheckAgainstTheSimulatedRegister) {
    SimLinkScope sim;
    const core::AppConfig config = sim.comConfig();
    {
        // Another thread (a job) holds the device lock: the GUI thread does not wait.
        checks_test::DeviceLockHeldElsewhere job;
        const SerialCheckRun busy = runSerialCheckIfFree(config, true);
        job.release();
        EXPECT_TRUE(busy.busy);
        EXPECT_TRUE(busy.showBusyBox);
        // The register's journal has no "rx" entry, so the refused check never reached the device.
        EXPECT_EQ(sim.reg().journal().count("rx"), 0u);
    }
    const SerialCheckRun run = runSerialCheckIfFree(config, true);
    // Stops the test here if the check did not run, since the inspection would hold nothing worth
    // applying.
    ASSERT_TRUE(run.ran);
    SettingsWindowState state;
    state.editedSettings.uiLanguage = "en";
    static_cast<core::AppConfig&>(state.editedSettings) = config;
    applyInspectionResult(state, run.inspection, config);
    EXPECT_TRUE(state.consoleModel.connected);
    // The follow-up after the inspection must consist of commands that leave the register
    // unchanged.
    EXPECT_FALSE(followUpEmittedMutation(run.inspection.followUp));
    const std::u16string card = deviceCardText(state);
    // rfind with position 0 tries the start of the string only, so this is a prefix test. The
    // narrowed copy is just for the failure message and garbles characters beyond one byte.
    EXPECT_EQ(card.rfind(u"Connected\r\n", 0), 0u) << std::string(card.begin(), card.end());
    EXPECT_NE(card.find(u"DP-25X \u00b7 02517985"), std::u16string::npos);
    EXPECT_TRUE(device::datecs::deviceIoMutex().try_lock());  // released again
    // Balances the try_lock above; otherwise this thread would keep the mutex after the test.
    device::datecs::deviceIoMutex().unlock();
}

// The five codes in f pass as harmless. Any other code tried here, even 999, counts as a mutation.
TEST(ConnectionCheck, FollowUpMutationGuard) {
    core::InspectionFollowUpResult f;
    f.commandsSent = {50, 76, 255, 90, 74};
    EXPECT_FALSE(followUpEmittedMutation(f));
    for (const int code : {48, 49, 53, 56, 60, 70, 999}) {
        // A fresh copy for each code, so that every failure is due to the single code appended to
        // an otherwise accepted list.
        core::InspectionFollowUpResult g = f;
        g.commandsSent.push_back(code);
        EXPECT_TRUE(followUpEmittedMutation(g)) << code;
    }
    core::InspectionFollowUpResult v;
    // The commands of valVat are examined too: commandsSent is not filled here, so the result
    // comes from this list alone.
    v.valVat.commands = {255, 61};
    EXPECT_TRUE(followUpEmittedMutation(v));
}

}  // namespace
}  // namespace zlv::settingswin
