// The time the system adds per plan step: a 20-line receipt (command 48,
// twenty sales, payment, close: 23 steps) over TCP to the simulated register
// on the loopback interface, with every processing time of the register set
// to zero.
//   BM_PlanStepBareRoundTrip  the same 23 frames written and their answers
//                             read over one open connection, nothing else:
//                             the loopback and the simulator's own work;
//   BM_PlanStepOverTcp        the plan executor: the device lock, the SEQ
//                             counter, framing, the session, answer reading,
//                             the step records and the raw exchange log.
// The difference per step is what the system adds. Counters: us_per_step,
// bytes_per_step (request and answer) and line_us_per_step, the time those
// bytes need on a 115200-baud serial line at 86.8 us per byte.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/loopback_simulator.h"
#include "core/execution/direct_plan_executor.h"
#include "core/planning/plan_records.h"
#include "device/datecs/device_io.h"
#include "device/datecs/v1_frame.h"
#include "platform/device_link.h"

namespace {

using namespace zlv;
namespace dd = zlv::device::datecs;

constexpr double kLineUsPerByte = 86.8;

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

bench::LoopbackSimulator& simulator() {
    static bench::LoopbackSimulator s([] {
        sim::RegisterOptions o;
        o.readMs = 0;
        o.printMs = 0;
        o.reportMs = 0;
        return o;
    }());
    return s;
}

void perStepCounters(benchmark::State& state, std::chrono::steady_clock::duration spent, std::size_t steps,
                     std::size_t bytes) {
    if (steps == 0) return;
    const double n = static_cast<double>(steps);
    state.counters["us_per_step"] = std::chrono::duration<double, std::micro>(spent).count() / n;
    state.counters["bytes_per_step"] = static_cast<double>(bytes) / n;
    state.counters["line_us_per_step"] = kLineUsPerByte * static_cast<double>(bytes) / n;
}

void BM_PlanStepBareRoundTrip(benchmark::State& state) {
    bench::LoopbackSimulator& s = simulator();
    if (!s.started()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    std::uint32_t code = 0;
    platform::startNetwork(code);
    const core::DatecsPrintPlan plan = twentyLineReceipt();
    std::int32_t seq = 0;
    std::size_t steps = 0;
    std::size_t bytes = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto open = platform::openTcpConnection("127.0.0.1", s.port(), 3000, 3000, 1000);
        if (!open.connection) {
            state.SkipWithError("connect failed");
            break;
        }
        for (const core::DatecsPlanStep& step : plan.steps) {
            const auto frame =
                dd::buildDatecsV1Request(step.commandCode, step.payloadText, seq++ % dd::kDatecsSequenceValues)
                    .frame.rawFrame;
            const std::vector<std::uint8_t> rx = bench::roundTrip(*open.connection, frame);
            bytes += frame.size() + rx.size();
            ++steps;
        }
        open.connection->close();
        spent += std::chrono::steady_clock::now() - start;
    }
    platform::stopNetwork();
    perStepCounters(state, spent, steps, bytes);
}
BENCHMARK(BM_PlanStepBareRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanStepOverTcp(benchmark::State& state) {
    bench::LoopbackSimulator& s = simulator();
    if (!s.started()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const std::filesystem::path logs = std::filesystem::temp_directory_path() / "zlv_bench_plan_logs";
    core::DirectPlanExecutionRequest request;
    request.settings.connectionType = zlv::core::ConnectionKind::TCP;
    request.settings.tcpHost = "127.0.0.1";
    request.settings.tcpPort = s.port();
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
        for (const core::DirectPlanStepResult& step : r.steps) {
            bytes += (step.plannedTxHex.size() + 1) / 3 + (step.rxHex.size() + 1) / 3;
            ++steps;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    perStepCounters(state, spent, steps, bytes);
}
BENCHMARK(BM_PlanStepOverTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
