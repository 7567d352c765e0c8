// The Windows-1251 conversions on their own: one short job line (the size
// the register's texts have) and a 4 KiB job file, in both directions.

#include <benchmark/benchmark.h>

#include <string>

#include "core/util/text.h"

namespace {

// "Привет мир" in Windows-1251 inside a sale line.
const std::string kLine = "S,1,______,_,__;\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 ~unit~ kg;A;12.50;1.000\r\n";

std::string jobText() {
    std::string job;
    while (job.size() < 4096) job += kLine;
    return job;
}

void BM_Cp1251ToUtf16Line(benchmark::State& state) {
    bool ok = false;
    for (auto _ : state) benchmark::DoNotOptimize(zlv::core::cp1251ToUtf16(kLine, ok));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kLine.size()));
}
BENCHMARK(BM_Cp1251ToUtf16Line);

void BM_Cp1251ToUtf16File(benchmark::State& state) {
    const std::string job = jobText();
    bool ok = false;
    for (auto _ : state) benchmark::DoNotOptimize(zlv::core::cp1251ToUtf16(job, ok));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(job.size()));
}
BENCHMARK(BM_Cp1251ToUtf16File);

void BM_Utf16ToCp1251File(benchmark::State& state) {
    bool ok = false;
    const std::u16string wide = zlv::core::cp1251ToUtf16(jobText(), ok);
    for (auto _ : state) benchmark::DoNotOptimize(zlv::core::utf16ToCp1251(wide));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wide.size()));
}
BENCHMARK(BM_Utf16ToCp1251File);

}  // namespace
