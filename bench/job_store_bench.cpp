// What the bridge adds to each job for the record written just before the
// first fiscal command: one atomic "job.meta" write (temporary file, flush to
// disk, replace) of a full record into the job's folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/jobstore/job_record.h"
#include "core/util/path.h"
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace zlv::core;

void BM_FiscalStageRecordWrite(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "zlv-bench-job-store";
    const fs::path job = dir / "work" / "job-1766700000000-1";
    fs::remove_all(dir);
    fs::create_directories(job);
    std::ofstream(job / "sale_0001.inp", std::ios::binary) << "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n";
    JobStoreRecord record;
    record.jobId = "job-1766700000000-1";
    record.reasonCode = "claimed";
    record.originalInputName = "sale_0001.inp";
    record.payloadPath = pathToUtf8(job / "sale_0001.inp");
    record.claimPath = record.payloadPath;
    record.sourceInputPath = pathToUtf8(dir / "in" / "sale_0001.inp");
    record.inputSha256 = std::string(64, 'a');
    record.createdUtc = record.claimedUtc = "2026-12-26T10:00:00.000Z";
    record.lifecycleState = JobLifecycleState::ActiveWork;
    record.mutationSafety = MutationSafety::MutationMayHaveStarted;
    record.currentStage = std::string(kStageFiscalCommandAboutToBeSent);
    record.expectedEcc = "02517985";
    std::string error;
    for (auto _ : state) {
        if (!writeJobStoreRecord(job, record, error)) state.SkipWithError(error.c_str());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_FiscalStageRecordWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
