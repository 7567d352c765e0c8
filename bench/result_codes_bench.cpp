// The result code of every job line after a plan run, for receipts of
// 1,000 to 40,000 sale lines that all printed: the time per line must not
// grow with the length of the job. items_per_second: job lines per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/execution/legacy_result_codes.h"

namespace {

using namespace zlv;

struct Run {
    std::vector<core::LegacyCommand> lines;
    core::DirectPlanExecutionResult result;
};

Run printedReceipt(int sales) {
    Run run;
    auto step = [&](int code, const char* token, int line) {
        core::DirectPlanStepResult s;
        s.commandCode = code;
        s.sourceLegacyCommand = token;
        s.sourceLineIndex = line;
        s.classification = core::DirectStepClassification::Ok;
        s.executed = s.ok = s.commandSent = true;
        run.result.steps.push_back(s);
    };
    step(48, "", -1);
    for (int i = 0; i < sales; ++i) {
        core::LegacyCommand c;
        c.type = core::LegacyCommandType::SaleItem;
        c.token = "S";
        run.lines.push_back(c);
        step(49, "S", i);
    }
    core::LegacyCommand pay;
    pay.type = core::LegacyCommandType::Payment;
    pay.token = "T";
    run.lines.push_back(pay);
    step(53, "T", sales);
    step(56, "T", sales);
    run.result.finalStatus = core::DirectExecutionStatus::Success;
    run.result.anyCommandSent = true;
    return run;
}

void BM_LegacyResultCodes(benchmark::State& state) {
    const Run run = printedReceipt(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(core::legacyResultCodes(run.lines, run.result));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LegacyResultCodes)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
