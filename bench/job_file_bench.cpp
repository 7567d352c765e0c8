// Reading, parsing and normalising a 100-line job file: the offline chain
// that every job file goes through before it is planned. Two encodings: a
// UTF-8 file and a Windows-1251 file (which adds the code-page conversion).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/jobs/dry_run.h"
#include "core/jobs/legacy_command.h"

namespace {

std::string hundredLineJob(bool cyrillic) {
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
    job += "T,1,______,_,__;0;500.00\r\n";
    return job;
}

void runChain(benchmark::State& state, bool cyrillic) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (cyrillic ? "zlv_bench_job_cp1251.inp" : "zlv_bench_job_utf8.inp");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << hundredLineJob(cyrillic);
    }
    for (auto _ : state) {
        zlv::core::LegacyParseResult parsed;
        const auto r = zlv::core::readAndParseInpFile(path, parsed);
        if (!r.ok || parsed.commands.size() != 100) state.SkipWithError("job file did not parse");
        auto bridge = zlv::core::normalizeLegacyCommands(parsed.commands);
        benchmark::DoNotOptimize(bridge.data());
        benchmark::ClobberMemory();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one 100-line job file per iteration");
}

void BM_ReadParseNormalizeJobFileUtf8(benchmark::State& state) { runChain(state, false); }
void BM_ReadParseNormalizeJobFileCp1251(benchmark::State& state) { runChain(state, true); }

}  // namespace

BENCHMARK(BM_ReadParseNormalizeJobFileUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadParseNormalizeJobFileCp1251)->Unit(benchmark::kMicrosecond);
