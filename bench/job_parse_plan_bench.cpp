// The whole offline cost of one receipt: a 100-line job file read from disk,
// decoded, parsed and planned into DATECS commands, as the bridge does for
// every job before it talks to the register.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"

namespace {

// 94 sales with units and headers, an item discount, a fiscal text, a
// subtotal with a discount and three payments that cover it.
std::string hundredLineReceiptFile(bool cyrillic) {
    // "Молоко" in Windows-1251 or plain ASCII.
    const std::string name = cyrillic ? "\xCC\xEE\xEB\xEE\xEA\xEE" : "Milk";
    std::string job;
    for (int i = 0; i < 94; ++i) {
        job += "S,1,______,_,__;" + name + " " + std::to_string(i) + " ~unit~ kg;" + static_cast<char>('A' + i % 7) +
               ";" + std::to_string(1 + i % 20) + ".25;" + std::to_string(1 + i % 3) + ".500\r\n";
    }
    job += "C,1,______,_,__;1;5\r\n";
    job += "P,1,______,_,__;Thank you for shopping with us\r\n";
    job += "T,1,______,_,__;7\r\n";
    job += "C,1,______,_,__;3;1.00\r\n";
    job += "T,1,______,_,__;1;50.00\r\n";
    job += "T,1,______,_,__;0;5000.00\r\n";
    return job;
}

void runParseAndPlan(benchmark::State& state, bool cyrillic) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       (cyrillic ? "zlv_bench_plan_cp1251.inp" : "zlv_bench_plan_utf8.inp");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << hundredLineReceiptFile(cyrillic);
    }
    const zlv::core::PrintPlanOptions options = zlv::core::printPlanOptionsFromConfig(zlv::core::AppConfig{});
    for (auto _ : state) {
        zlv::core::LegacyParseResult parsed;
        const auto r = zlv::core::readAndParseInpFile(path, parsed);
        if (!r.ok || parsed.commands.size() != 100) state.SkipWithError("job file did not parse");
        const zlv::core::DatecsPrintPlan plan = zlv::core::planRealJob(parsed.commands, options);
        if (!plan.ok) state.SkipWithError("plan not ok");
        benchmark::DoNotOptimize(plan.steps.data());
        benchmark::ClobberMemory();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one 100-line job file per iteration");
}

void BM_ParseAndPlanJobFileUtf8(benchmark::State& state) { runParseAndPlan(state, false); }
void BM_ParseAndPlanJobFileCp1251(benchmark::State& state) { runParseAndPlan(state, true); }

}  // namespace

BENCHMARK(BM_ParseAndPlanJobFileUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndPlanJobFileCp1251)->Unit(benchmark::kMicrosecond);
