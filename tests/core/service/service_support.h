#pragma once
// The service operations' tests: a simulated register on the device link,
// a scratch log folder, the register's receipt opened or filled by the
// product's own plan executor, and the checks that no operator password
// reaches a recorded step or an event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "core/service/service_command_executor.h"
#include "tests/core/bridge/bridge_harness.h"
#include "core/checks/exchange_answer.h"
#include "core/execution/direct_plan_executor.h"
#include "core/planning/plan_options.h"
#include "core/planning/sale_lines.h"
#include "core/planning/testing_plans.h"
#include "core/service/open_receipt_recovery.h"
#include "core/util/money.h"
#include "core/util/path.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"
#include "tests/core/checks/register_support.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace service_test {

using checks_test::receivedCommands;
using checks_test::replyOnce;

inline constexpr const char* kPassword = "9517";

// Status bytes of a register with nothing open and nothing wrong, as the
// simulator sends them (bit 7 set in every byte, fiscalised).
inline std::vector<std::uint8_t> closedStatus() { return {0x80, 0x80, 0x80, 0x80, 0x80, 0x88, 0x80, 0x80}; }
inline std::vector<std::uint8_t> fiscalOpenStatus() { return {0x80, 0x80, 0x88, 0x80, 0x80, 0x88, 0x80, 0x80}; }
inline std::vector<std::uint8_t> nonFiscalOpenStatus() { return {0x80, 0x80, 0xA0, 0x80, 0x80, 0x88, 0x80, 0x80}; }

class SimRegister {
public:
    SimRegister() { config = sim.tcpConfig(zlv::core::pathToUtf8(logs.path())); }

    // Runs a plan the way a job would, to put the register in a state.
    zlv::core::DirectPlanExecutionResult run(const zlv::core::DatecsPrintPlan& plan) {
        zlv::core::DirectPlanExecutionRequest r;
        r.settings = config;
        r.plan = plan;
        r.confirmed = true;
        r.jobId = "setup";
        return zlv::core::executeDirectPrintPlan(r);
    }
    void openReceipt() {
        ASSERT_EQ(run(zlv::core::planTestingOpenReceipt(zlv::core::printPlanOptionsFromConfig(config))).finalStatus,
                  zlv::core::DirectExecutionStatus::Success);
    }
    // One item of `price` on the open receipt.
    void sell(const std::string& price) {
        zlv::core::SaleItemSpec item = zlv::core::defaultSaleItemSpec();
        item.price = price;
        const auto plan = zlv::core::planSaleItemStep(item, false, zlv::core::printPlanOptionsFromConfig(config));
        ASSERT_TRUE(plan.ok);
        ASSERT_EQ(run(plan).finalStatus, zlv::core::DirectExecutionStatus::Success);
    }
    void pay(const std::string& amount) {
        ASSERT_EQ(run(zlv::core::planTestingPayment(0, amount)).finalStatus, zlv::core::DirectExecutionStatus::Success);
    }
    // The register's open document as the operator's dialog reads it.
    zlv::app::OpenReceiptState openDocument() {
        zlv::device::datecs::DatecsCommandExchangeRequest q;
        q.settings = config;
        q.commandCode = zlv::device::datecs::kCmdReceiptStatus;
        const auto x = zlv::device::datecs::exchangeDatecsCommand(q);
        return zlv::app::buildOpenReceiptState(x.ok, x.parseOk, zlv::core::exchangeResponseDataText(x),
                                               zlv::core::exchangeStatusBytes(x));
    }
    // Records in the request the document open now and its remainder, as
    // the dialog does when the operator approves an action.
    void approveOpenDocument(zlv::app::QueuedOpenReceiptRecoveryRequest& r) {
        const zlv::app::OpenReceiptState seen = openDocument();
        r.approvedDocument = zlv::app::approvedOpenDocumentOf(seen);
        r.expectedRemainder = seen.remainder ? zlv::core::formatCents(*seen.remainder) : std::string();
    }
    // The register's ECC as the recovery reads it (device number first).
    std::string ecc() {
        const auto id = zlv::device::datecs::readDatecsDeviceIdentity(config, 0);
        return id.outDeviceNumber.empty() ? id.fiscalNumber : id.outDeviceNumber;
    }
    // Commands received from now on.
    void mark() { skip = receivedCommands(sim.reg()).size(); }
    std::vector<int> sent() {
        const auto all = receivedCommands(sim.reg());
        return std::vector<int>(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
    }
    // Whether an "effect" entry of the register's journal names `kind`.
    std::size_t effects(const std::string& kind) { return sim.reg().journal().count(kind); }

    zlv::test::TempDir logs;
    zlv::devicelink_test::SimLinkScope sim;
    zlv::core::AppConfig config;
    std::size_t skip = 0;
};

// No operator password in any recorded step.
template <class Part>
void expectNoPassword(const Part& part) {
    for (const auto& step : part.steps) {
        EXPECT_EQ(step.text.find(kPassword), std::string::npos) << "cmd " << step.commandCode << ": " << step.text;
    }
}
// No operator password in any file the operations wrote (raw exchange and
// execution logs).
inline void expectNoPasswordInFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    std::size_t files = 0;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        ++files;
        const std::string text = zlv::test::readFileBytes(it->path());
        EXPECT_EQ(text.find(std::string("\t") + kPassword), std::string::npos) << it->path();
        EXPECT_EQ(text.find("09 39 35 31 37"), std::string::npos) << it->path();  // TAB 9517 as hex
        EXPECT_EQ(text.find("0939353137"), std::string::npos) << it->path();
    }
    EXPECT_GT(files, 0u) << "no log written in " << folder;
}
inline void expectNoPassword(const zlv::app::BridgeEvent& e) {
    EXPECT_EQ(zlv::bridge_test::formatBridgeEventLine(e).find(kPassword), std::string::npos);
    expectNoPassword(e.testingSellResult);
    expectNoPassword(e.engineeringOpenReceiptResult);
    expectNoPassword(e.testingDirectResult);
}

// A bridge with the service executor, not armed, talking to the simulator.
struct WorkerOnSim {
    WorkerOnSim() {
        const zlv::core::AppConfig c = reg.config;
        static_cast<zlv::core::AppConfig&>(h.settings) = c;
        h.settings.inputFolder = zlv::core::pathToUtf8(h.input());
        h.bridge.setCommandExecutor(&executor);
    }
    std::vector<zlv::app::BridgeEvent> outcomes() {
        std::vector<zlv::app::BridgeEvent> out;
        for (const auto& e : h.events.all()) {
            if (e.kind == zlv::app::BridgeEventKind::QueuedCommandOutcome) out.push_back(e);
        }
        return out;
    }
    // Starts the worker (not armed) and waits for n outcomes.
    std::vector<zlv::app::BridgeEvent> runUntil(std::size_t n) {
        h.start(false);
        h.stepUntil([&] { return outcomes().size() >= n; }, 20);
        h.settle();
        return outcomes();
    }

    SimRegister reg;
    zlv::app::ServiceCommandExecutor executor;
    zlv::bridge_test::BridgeHarness h;
};

}  // namespace service_test
