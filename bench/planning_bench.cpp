// Planning a 100-line fiscal receipt: 96 sales with units, an item
// discount, a subtotal with a discount and two payments.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_script.h"

namespace {

std::string hundredLineReceipt() {
    std::string job;
    for (int i = 0; i < 96; ++i) {
        job += "S;Item " + std::to_string(i) + "~unit~kg;" + static_cast<char>('A' + i % 7) + ";" +
               std::to_string(1 + i % 20) + ".25;" + std::to_string(1 + i % 3) + ".500\r\n";
    }
    job += "C;1;5\r\n";     // item discount on the last sale
    job += "T;7\r\n";       // subtotal
    job += "C;3;1.00\r\n";  // subtotal discount
    job += "T\r\n";         // pays the rest and closes
    return job;
}

void BM_PlanHundredLineReceipt(benchmark::State& state) {
    std::vector<zlv::core::LegacyCommand> commands;
    zlv::core::parseLegacyCommands(hundredLineReceipt(), commands);
    const zlv::core::PrintPlanOptions options = zlv::core::printPlanOptionsFromConfig(zlv::core::AppConfig{});
    for (auto _ : state) {
        zlv::core::DatecsPrintPlan plan = zlv::core::planRealJob(commands, options);
        if (!plan.ok) state.SkipWithError("plan not ok");
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(commands.size()));
}
BENCHMARK(BM_PlanHundredLineReceipt);

// The same from job text to the printed report.
void BM_ParsePlanAndReportHundredLineReceipt(benchmark::State& state) {
    const std::string job = hundredLineReceipt();
    const zlv::core::PrintPlanOptions options = zlv::core::printPlanOptionsFromConfig(zlv::core::AppConfig{});
    for (auto _ : state) {
        std::vector<zlv::core::LegacyCommand> commands;
        zlv::core::parseLegacyCommands(job, commands);
        const std::string report = zlv::core::formatPrintPlanReport(zlv::core::planRealJob(commands, options));
        benchmark::DoNotOptimize(report.data());
    }
}
BENCHMARK(BM_ParsePlanAndReportHundredLineReceipt);

}  // namespace
