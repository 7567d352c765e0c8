// Reading, parsing and normalising a 100-line job file: the offline chain
// that every job file goes through before it is planned. Two encodings: a
// UTF-8 file and a Windows-1251 file (which adds the code-page conversion).
// Then the whole offline cost of one receipt: the same file read, decoded,
// parsed and planned into DATECS commands, as the bridge does for every job
// before it talks to the register.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/dry_run.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"

namespace {

// 94 sales with units and headers, an item discount, a fiscal text, a
// subtotal with a discount and three payments, the last one in cash.
std::string hundredLineJob(bool cyrillic, std::string_view cash) {
    // "Молоко" in Windows-1251 or UTF-8.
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
    job += "T,1,______,_,__;0;" + std::string(cash) + "\r\n";
    return job;
}

// A job file in the temporary folder for the life of a benchmark.
class JobFileOnDisk {
public:
    JobFileOnDisk(const char* name, const std::string& bytes) : path_(std::filesystem::temp_directory_path() / name) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ~JobFileOnDisk() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    JobFileOnDisk(const JobFileOnDisk&) = delete;
    JobFileOnDisk& operator=(const JobFileOnDisk&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void runChain(benchmark::State& state, bool cyrillic) {
    const JobFileOnDisk file(cyrillic ? "zlv_bench_job_cp1251.inp" : "zlv_bench_job_utf8.inp",
                             hundredLineJob(cyrillic, "500.00"));
    for (auto _ : state) {
        zlv::core::LegacyParseResult parsed;
        const auto r = zlv::core::readAndParseInpFile(file.path(), parsed);
        if (!r.ok || parsed.commands.size() != 100) state.SkipWithError("job file did not parse");
        auto bridge = zlv::core::normalizeLegacyCommands(parsed.commands);
        benchmark::DoNotOptimize(bridge.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one 100-line job file per iteration");
}

void runParseAndPlan(benchmark::State& state, bool cyrillic) {
    // The last payment covers the receipt, so that the plan is complete.
    const JobFileOnDisk file(cyrillic ? "zlv_bench_plan_cp1251.inp" : "zlv_bench_plan_utf8.inp",
                             hundredLineJob(cyrillic, "5000.00"));
    const zlv::core::PrintPlanOptions options = zlv::core::printPlanOptionsFromConfig(zlv::core::AppConfig{});
    for (auto _ : state) {
        zlv::core::LegacyParseResult parsed;
        const auto r = zlv::core::readAndParseInpFile(file.path(), parsed);
        if (!r.ok || parsed.commands.size() != 100) state.SkipWithError("job file did not parse");
        const zlv::core::DatecsPrintPlan plan = zlv::core::planRealJob(parsed.commands, options);
        if (!plan.ok) state.SkipWithError("plan not ok");
        benchmark::DoNotOptimize(plan.steps.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one 100-line job file per iteration");
}

void BM_ReadParseNormalizeJobFileUtf8(benchmark::State& state) { runChain(state, false); }
void BM_ReadParseNormalizeJobFileCp1251(benchmark::State& state) { runChain(state, true); }
void BM_ParseAndPlanJobFileUtf8(benchmark::State& state) { runParseAndPlan(state, false); }
void BM_ParseAndPlanJobFileCp1251(benchmark::State& state) { runParseAndPlan(state, true); }

}  // namespace

BENCHMARK(BM_ReadParseNormalizeJobFileUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadParseNormalizeJobFileCp1251)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndPlanJobFileUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndPlanJobFileCp1251)->Unit(benchmark::kMicrosecond);
