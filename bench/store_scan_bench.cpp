// The tray's scan of the unfinished jobs when every kept job has the same
// input name (a point-of-sale program that always writes one file name):
// the bridge's list of the unfinished jobs' files, made distinct. Its cost
// per job, and its file calls per job, must not grow with the number kept.

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/jobstore/input_names.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store_fs.h"
#include "core/util/path.h"

namespace {

namespace fs = std::filesystem;
using namespace zlv::core;

// The platform's calls, counted.
class CountingFs : public PlatformJobStoreFileSystem {
public:
    std::uint32_t listFolder(const fs::path& folder, std::vector<JobStoreDirEntry>& entries) override {
        ++calls;
        return PlatformJobStoreFileSystem::listFolder(folder, entries);
    }
    std::uint32_t readFile(const fs::path& path, std::string& content) override {
        ++calls;
        return PlatformJobStoreFileSystem::readFile(path, content);
    }
    std::uint32_t fileStamp(const fs::path& path, JobStoreFileStamp& stamp) override {
        ++calls;
        return PlatformJobStoreFileSystem::fileStamp(path, stamp);
    }
    std::uint32_t entryKind(const fs::path& path, JobStoreEntryKind& kind) override {
        ++calls;
        return PlatformJobStoreFileSystem::entryKind(path, kind);
    }
    std::uint32_t sameObject(const fs::path& a, const fs::path& b, bool& same) override {
        ++calls;
        return PlatformJobStoreFileSystem::sameObject(a, b, same);
    }
    std::atomic<long long> calls{0};
};

// In the temporary folder (TMPDIR, or TMP/TEMP on Windows): whoever runs the
// benchmark says which file system it measures.
fs::path scratchRoot() { return fs::temp_directory_path() / "zlv-bench-store-scan"; }

void BM_UnfinishedScanOfOneName(benchmark::State& state) {
    const auto jobs = static_cast<int>(state.range(0));
    const fs::path root = scratchRoot() / std::to_string(jobs);
    fs::remove_all(root);
    fs::create_directories(root / "in");
    for (int i = 0; i < jobs; ++i) {
        const std::string id = "job-" + std::to_string(1700000000000LL + i) + "-1";
        const fs::path folder = root / "recovery" / id;
        fs::create_directories(folder);
        std::ofstream(folder / "k0.txt", std::ios::binary) << "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n";
        JobStoreRecord r;
        r.jobId = id;
        r.originalInputName = "k0.txt";
        r.payloadPath = pathToUtf8(folder / "k0.txt");
        r.claimPath = r.payloadPath;
        r.reasonCode = "ambiguous_post_mutation";
        r.lifecycleState = JobLifecycleState::Unverified;
        r.currentStage = "interrupted";
        std::ofstream(folder / "job.meta", std::ios::binary) << formatJobMeta(r);
    }
    CountingFs files;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<fs::path> unfinished = JobStore(root, files).unfinishedJobFiles({}, root / "in", {});
        std::vector<fs::path> distinct;
        appendDistinctPaths(distinct, unfinished, files);
        found = distinct.size();
        benchmark::DoNotOptimize(distinct.data());
    }
    if (found != static_cast<std::size_t>(jobs)) state.SkipWithError("not every kept job was found once");
    const double perIteration = static_cast<double>(state.iterations()) * jobs;
    state.counters["calls_per_job"] = static_cast<double>(files.calls.load()) / perIteration;
    fs::remove_all(root);
}
BENCHMARK(BM_UnfinishedScanOfOneName)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
