// The time the system adds per plan step: a 20-line receipt (command 48,
// twenty sales, payment, close: 23 steps) run by the plan executor over TCP
// to the simulated register on the loopback interface, with every processing
// time of the register set to zero. The register's own work is then a few
// microseconds per frame, so what is measured is the executor, the session,
// the frame codec, the raw exchange log and the loopback socket.
//
// Counters: us_per_step is the wall time per step; line_us_per_step is what
// the same bytes (request and answer) need on a 115200-baud serial line at
// 86.8 us per byte, for comparison.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/execution/direct_plan_executor.h"
#include "core/planning/plan_records.h"
#include "tools/sim/sim_register.h"
#include "tools/sim/sim_server.h"
#include "tools/sim/sim_time.h"

namespace {

using namespace zlv;

core::DatecsPrintPlan twentyLineReceipt() {
    core::DatecsPrintPlan plan;
    plan.ok = true;
    plan.jobMode = core::RealJobMode::Receipt;
    plan.steps.emplace_back(48, "1\t9517\t1\t", "", -1, core::DatecsPlanStepKind::OpenFiscalReceipt, "open");
    for (int i = 0; i < 20; ++i) {
        plan.steps.emplace_back(49, "Item " + std::to_string(i + 1) + "\t1\t1.00\t1\t\t\t0\tbuc\t", "S", i,
                                core::DatecsPlanStepKind::Sale, "sale");
    }
    plan.steps.emplace_back(53, "0\t20.00\t", "T", 20, core::DatecsPlanStepKind::Payment, "payment");
    plan.steps.emplace_back(56, "", "T", 20, core::DatecsPlanStepKind::CloseFiscalReceipt, "close");
    return plan;
}

class LoopbackRegister {
public:
    LoopbackRegister() : reg_(time_, {}, options()), server_(reg_, serverOptions()) {
        std::string error;
        started_ = server_.start(&error);
        if (started_) thread_ = std::thread([this] { while (!server_.stopped()) server_.runOnce(1); });
    }
    ~LoopbackRegister() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    bool started() const { return started_; }
    std::uint16_t port() const { return server_.tcpPort(); }

private:
    static sim::RegisterOptions options() {
        sim::RegisterOptions o;
        o.readMs = 0;
        o.printMs = 0;
        o.reportMs = 0;
        return o;
    }
    static sim::ServerOptions serverOptions() {
        sim::ServerOptions o;
        o.tcpPort = 0;
        return o;
    }

    sim::SystemTime time_;
    sim::Register reg_;
    sim::Server server_;
    bool started_ = false;
    std::thread thread_;
};

void BM_PlanStepOverTcp(benchmark::State& state) {
    LoopbackRegister reg;
    if (!reg.started()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const std::filesystem::path logs = std::filesystem::temp_directory_path() / "zlv_bench_plan_logs";
    core::DirectPlanExecutionRequest request;
    request.settings.connectionType = "TCP";
    request.settings.tcpHost = "127.0.0.1";
    request.settings.tcpPort = reg.port();
    request.settings.logFolder = logs.string();
    request.plan = twentyLineReceipt();
    request.confirmed = true;

    std::size_t steps = 0;
    std::size_t bytes = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const core::DirectPlanExecutionResult r = core::executeDirectPrintPlan(request);
        spent += std::chrono::steady_clock::now() - start;
        if (r.finalStatus != core::DirectExecutionStatus::Success) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        steps += r.steps.size();
        for (const core::DirectPlanStepResult& s : r.steps) bytes += (s.txHex.size() + 1) / 3 + (s.rxHex.size() + 1) / 3;
    }
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    if (steps == 0) return;
    state.counters["us_per_step"] =
        std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(steps);
    state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
    state.counters["line_us_per_step"] = 86.8 * static_cast<double>(bytes) / static_cast<double>(steps);
}
BENCHMARK(BM_PlanStepOverTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
