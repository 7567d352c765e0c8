#pragma once
// A job against the simulated register: a scratch folder with the job file,
// the result file and the logs, the register behind the device link's seam
// on its stepped clock, and a fixed wall clock for job ids, record times and
// dated log names.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/checks/print_width.h"
#include "core/pipeline/job_processors.h"
#include "core/pipeline/real_job.h"
#include "core/util/clock.h"
#include "core/util/path.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace zlv::pipeline_test {

namespace fs = std::filesystem;
using core::AppConfig;
using core::RealJobRequest;
using core::RealJobResult;

// A path as UTF-8 with "/" separators on every system, so that texts holding
// paths read the same in both builds.
inline std::string slashed(const fs::path& p) {
    std::string text = core::pathToUtf8(p);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

class SimJob {
public:
    explicit SimJob(sim::RegisterState state = {})
        : link_(std::move(state)), clock_(core::utcInstant(2026, 3, 14, 8, 26, 53, 58)) {
        core::resetPrintColumnsCache();
        fs::create_directories(dir_ / "in");
        fs::create_directories(dir_ / "out");
        config_ = link_.comConfig(core::pathToUtf8(dir_ / "logs"));
        config_.outFileMode = "replace";
    }
    ~SimJob() { core::resetPrintColumnsCache(); }

    devicelink_test::SimLinkScope& link() { return link_; }
    sim::Register& reg() { return link_.reg(); }
    AppConfig& config() { return config_; }
    const fs::path& dir() const { return dir_.path(); }
    core::FixedClock& clock() { return clock_; }

    fs::path inputPath(const std::string& name) const { return dir_ / "in" / name; }
    fs::path outputPath(const std::string& name) const {
        return dir_ / "out" / (fs::path(name).stem().string() + ".out");
    }
    void writeJob(const std::string& name, const std::string& bytes) { test::writeFileBytes(inputPath(name), bytes); }
    void copyExample(const std::string& name) {
        writeJob(name, test::readFileBytes(test::sourceDir() / "examples" / name));
    }

    RealJobRequest request(const std::string& name) const {
        RealJobRequest r;
        r.jobId = "job-test-1";
        r.origin = core::kRealJobOriginCommandLine;
        r.originalInputName = name;
        r.inputPath = slashed(inputPath(name));
        r.outputPath = slashed(outputPath(name));
        r.configFile = "pipeline-test.cfg";
        r.settings = config_;
        r.confirmRealFiscalReceipt = r.understandsFiscalReceipt = r.executeRealAction = r.confirmed = true;
        return r;
    }
    RealJobResult run(const RealJobRequest& r) {
        core::DatecsRealJobProcessorAdapter processor(clock_);
        return processor.process(r);
    }
    RealJobResult run(const std::string& name) { return run(request(name)); }
    RealJobResult run(const RealJobRequest& r, core::AtomicFileSystem& files) {
        core::DatecsRealJobProcessorAdapter processor(clock_, files);
        return processor.process(r);
    }

    std::string output(const std::string& name) const { return test::readFileBytes(outputPath(name)); }
    bool hasOutput(const std::string& name) const { return fs::exists(outputPath(name)); }
    std::size_t journalCount(const std::string& kind) { return reg().journal().count(kind); }
    void control(const std::string& line) { link_.control(line); }

private:
    test::TempDir dir_;
    devicelink_test::SimLinkScope link_;
    core::FixedClock clock_;
    AppConfig config_;
};

}  // namespace zlv::pipeline_test
