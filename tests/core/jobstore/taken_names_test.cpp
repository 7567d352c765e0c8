// Names in the archive, error and output folders that are already taken, and
// names too long for the file system: a job leaving the store never fails on
// a name, and a result file's name keeps what tells it apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/jobstore/file_moves.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/clock.h"
#include "core/util/path.h"
#include "platform/file_tree.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::writeFileBytes;

// Something other than a free name: what a shop's folder may hold.
struct Taker {
    const char* name;
    std::function<void(const fs::path&)> make;
};

std::vector<Taker> takers() {
    std::vector<Taker> out = {
        {"a file", [](const fs::path& p) { writeFileBytes(p, "EARLIER"); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
    };
#ifndef _WIN32
    out.push_back(
        {"a link that points nowhere", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }});
    out.push_back({"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }});
#endif
    return out;
}

// The job leaves the store for the archive (a printed job) or the error
// folder (a refused one) under the next free name, whatever takes its own.
TEST(TakenNames, AnythingUnderTheJobsNameGetsTheNextFreeName) {
    for (const Taker& taker : takers()) {
        for (const bool archive : {true, false}) {
            SCOPED_TRACE(std::string(taker.name) + (archive ? ", archive" : ", error folder"));
            zlv::test::StoreFolders w;
            const fs::path destination = w.dir / (archive ? "archive" : "error");
            fs::create_directories(destination);
            taker.make(destination / "job.inp");
            const JobClaimResult claim = w.claim("job.inp", "JOB");
            ASSERT_TRUE(claim.ok) << claim.error;
            JobStore store(w.root);
            StoredJob job = store.open(claim.payloadPath, "job.inp");
            if (archive) {
                std::string error;
                ASSERT_TRUE(store.markAboutToSend(job, "E1", error)) << error;
                JobFinalisation f;
                f.deviceNumber = "E1";
                f.inputFolder = w.in;
                f.archive = true;
                f.archiveFolder = destination;
                f.resultJobId = job.jobId;
                const JobFinaliseResult r = store.finalise(job, f);
                EXPECT_EQ(r.failedAt, JobFinaliseStep::Done) << r.error;
                EXPECT_EQ(r.archivedTo, destination / "job-2.inp");
            } else {
                const JobCleanupResult r = store.moveToError(job, destination, pathToUtf8(w.in), job.jobId);
                EXPECT_TRUE(r.moved) << r.message;
                EXPECT_EQ(r.destinationPath, destination / "job-2.inp");
            }
            EXPECT_EQ(readFileBytes(destination / "job-2.inp"), "JOB");
            EXPECT_FALSE(fs::exists(claim.jobDirectory)) << "the job left the store";
        }
    }
}

// The temporary name of a copy to another drive keeps to 255 units with its
// suffix whole, as the atomic writer's does.
TEST(TakenNames, TheCopysTemporaryNameKeepsToTheLimit) {
    const std::string suffix = ".zlv-move-4242-7.tmp";
    std::string cyrillic;
    for (int i = 0; i < 120; ++i) cyrillic += "\xD0\xB6";
    for (const std::string& name :
         {std::string("job.inp"), std::string(230, 'a') + ".inp", std::string(251, 'b') + ".inp", cyrillic + ".inp"}) {
        SCOPED_TRACE(name.size());
        const fs::path target = fs::path("folder") / utf8ToPath(name);
        const fs::path temporary = platform::moveTemporaryPath(target, 4242, 7);
        EXPECT_EQ(temporary.parent_path(), target.parent_path());
        const std::string made = pathToUtf8(temporary.filename());
        EXPECT_LE(temporary.filename().native().size(), 255u) << made;
        ASSERT_GT(made.size(), suffix.size());
        EXPECT_EQ(made.substr(made.size() - suffix.size()), suffix);
        const std::string kept = made.substr(0, made.size() - suffix.size());
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "the name's start is kept";
        EXPECT_TRUE(isProgramTemporaryFileName(made)) << "the next start's clean-up knows it";
        if (name.size() + suffix.size() <= 255) {
            EXPECT_EQ(made, name + suffix);
        }
    }
}

// With the date and time appended, a long job name loses characters of its
// stem only: the timestamp, the number of a taken name and the extension
// stay whole.
TEST(TakenNames, ALongResultNameLosesItsStemNeverItsDateTimeNumberOrExtension) {
    const FixedClock clock(utcInstant(2026, 12, 27, 19, 12, 38, 745));
    for (const std::size_t length : {std::size_t(230), std::size_t(251), std::size_t(300)}) {
        SCOPED_TRACE(length);
        test::TempDir dir;
        JobOutputs outputs;
        outputs.name.inputFileName = std::string(length, 'T') + ".inp";
        outputs.name.outputFolder = dir / "out";
        outputs.name.outputExtension = "result";
        outputs.name.appendDateTimeToOutput = true;
        outputs.name.outputDateTimeFormat = "yyyyMMdd_HHmmss_fff";
        outputs.name.clock = &clock;
        JobStore store(dir / "store");
        const fs::path first = store.prepareOutputs(outputs);
        const std::string name = pathToUtf8(first.filename());
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.substr(name.size() - 28), "T_20261227_191238_745.result") << name;
        writeFileBytes(first, "EARLIER");
        const std::string second = pathToUtf8(store.prepareOutputs(outputs).filename());
        EXPECT_LE(second.size(), 255u);
        EXPECT_EQ(second.substr(second.size() - 32), "T_20261227_191238_745_001.result") << second;
    }
}

// With unique names the result file takes the next free "_NNN" name past
// anything that holds its own, a link that points nowhere included: it is
// never written through a link or into a folder.
TEST(TakenNames, AUniqueResultNamePassesOverAnythingThatHoldsIt) {
    for (const Taker& taker : takers()) {
        SCOPED_TRACE(taker.name);
        test::TempDir dir;
        fs::create_directories(dir / "out");
        JobOutputs outputs;
        outputs.name.inputFileName = "job.inp";
        outputs.name.outputFolder = dir / "out";
        outputs.name.outputExtension = ".out";
        outputs.uniqueNames = true;
        taker.make(dir / "out" / "job.out");
        JobStore store(dir / "store");
        EXPECT_EQ(store.prepareOutputs(outputs).filename(), fs::path("job_001.out"));
        outputs.uniqueNames = false;
        EXPECT_EQ(store.prepareOutputs(outputs).filename(), fs::path("job.out"));
    }
}

}  // namespace
}  // namespace zlv::core
