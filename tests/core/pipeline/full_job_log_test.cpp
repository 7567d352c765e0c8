// The job's log record: the FullJobLifecycle block of one job byte for byte,
// the Normal mode summary, and no operator password anywhere a job writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/pipeline/full_job_log.h"
#include "pipeline_harness.h"

namespace zlv::pipeline_test {
namespace {

using core::RealJobFinalStatus;

// Checks the text a job leaves behind, first by formatting a hand-built record, then by running
// jobs through SimJob and reading back the files in its scratch folder. The fixed clock in SimJob
// makes dated file names and time stamps predictable, while line ends and the folder's path are
// normalized before whole texts are compared. The password test gathers files and reports from
// several runs and searches them together at the end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would never
    // end.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

TEST(FullJobLog, StepLinesHideTheOpeningRequest) {
    core::FullJobLifecycleRecord r;
    // The password is the second tab-separated field. Only that field is masked, and the log shows
    // the tabs as the two characters \t, so each step stays on one line.
    core::DatecsPlanStep open(48, "1\t864209\t1\t\t", "S", 0, core::DatecsPlanStepKind::OpenFiscalReceipt, "open");
    core::DatecsPlanStep sale(49, "Milk\t1\t1.50\t2\t", "S", 0, core::DatecsPlanStepKind::Sale, "sale");
    sale.secondarySourceLineIndex = 1;
    sale.secondarySourceLegacyCommand = "C";
    r.plan.ok = true;
    r.plan.steps = {open, sale};
    core::DirectPlanStepResult sentOpen;
    sentOpen.commandCode = 48;
    sentOpen.payloadText = open.payloadText;
    sentOpen.plannedTxHex = "01 2B 20 30";
    sentOpen.txHex = "01 2B 20 30";
    sentOpen.rxHex = "01 2C 20 30";
    // A step with a command code but no bytes. Its hex fields must stay empty instead of showing
    // the redaction mark, so the log still tells that no frame was recorded.
    core::DirectPlanStepResult unbuilt;
    unbuilt.commandCode = 48;
    r.execution.steps = {sentOpen, unbuilt};
    // A step without a result code keeps its place in the list and is written as __, distinct from
    // code 0.
    r.resultCodes = {0, std::nullopt};
    const std::string text = core::formatFullJobLifecycleRecord(r);
    EXPECT_EQ(text.find("864209"), std::string::npos) << text;
    EXPECT_NE(text.find("plan.line[0].payloadText=1\\t******\\t1\\t\\t\n"), std::string::npos);
    EXPECT_NE(text.find("execution.step[0].plannedTxHex=<redacted-cmd48-request>\n"
                        "execution.step[0].txHex=<redacted-cmd48-request>\n"
                        "execution.step[0].rxHex=01 2C 20 30\n"),
              std::string::npos);
    EXPECT_NE(text.find("execution.step[1].plannedTxHex=\nexecution.step[1].txHex=\n"), std::string::npos);
    // The opening step has no secondary source line set, so its key is left out altogether rather
    // than written with a placeholder.
    EXPECT_EQ(text.find("plan.line[0].secondarySourceLineIndex="), std::string::npos);
    EXPECT_NE(text.find("plan.line[1].secondarySourceLineIndex=1\nplan.line[1].secondarySourceLegacyCommand=C\n"),
              std::string::npos);
    EXPECT_NE(text.find("resultCode.count=2\nresultCode[0]=0\nresultCode[1]=__\n"), std::string::npos);
}

// One sale through the register in Full mode: the whole block, compared
// with the reviewed copy (the scratch folder shown as <dir>).
TEST(FullJobLog, OneJobBlockMatchesTheFixture) {
    SimJob job;
    job.copyExample("cash_sale_units.inp");
    RealJobRequest r = job.request("cash_sale_units.inp");
    r.logMode = core::LogMode::Full;
    r.includeInpContentInLogs = true;
    r.claimPath = r.inputPath;
    const RealJobResult result = job.run(r);
    ASSERT_EQ(result.finalStatus, RealJobFinalStatus::Success) << result.message;
    EXPECT_TRUE(result.fullLifecycleLogWritten);
    const fs::path log = job.dir() / "logs" / "job_full_20260314.log";
    EXPECT_EQ(result.fullLifecycleLogPath, core::pathToUtf8(log));
    EXPECT_FALSE(fs::exists(job.dir() / "logs" / "zelvane_app.log"));

    // The folder is searched for in its slashed form because request() hands over its paths that
    // way; a native Windows spelling would not match.
    const std::string block = replaceAll(test::withLfLineEnds(test::readFileBytes(log)), slashed(job.dir()), "<dir>");
    const fs::path fixture = test::sourceDir() / "tests" / "core" / "pipeline" / "fixtures" / "full_job_sale.log";
    // With this variable set the fixture is overwritten first, so the comparison below passes with
    // whatever the job wrote; the changed fixture has to be read by a person.
    if (std::getenv("ZLV_UPDATE_FIXTURES")) test::writeFileBytes(fixture, block);
    EXPECT_EQ(block, test::readFileBytes(fixture));
}

TEST(FullJobLog, NormalModeWritesTheSummaryOnly) {
    SimJob job;
    job.copyExample("x_report.inp");
    RealJobRequest r = job.request("x_report.inp");
    // An empty origin must still give an origin line in the summary, here process-job-real.
    r.origin.clear();
    const RealJobResult result = job.run(r);
    ASSERT_EQ(result.finalStatus, RealJobFinalStatus::Success) << result.message;
    EXPECT_TRUE(result.fullLifecycleLogPath.empty());
    EXPECT_FALSE(fs::exists(job.dir() / "logs" / "job_full_20260314.log"));
    const std::string summary = test::withLfLineEnds(test::readFileBytes(job.dir() / "logs" / "zelvane_app.log"));
    EXPECT_NE(summary.find("---\nlogKind=NormalJobSummary\njobId=job-test-1\n"
                           "timestampUtcMs=2026-03-14T08:26:53.058Z\norigin=process-job-real\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("finalStatus=Success\nexitCode=0\noutputWritten=yes\n"), std::string::npos) << summary;
}

std::string everythingUnder(const fs::path& root) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // The path goes in beside the content, so the searches below can also find log files by
        // name.
        all += "\n==" + entry.path().string() + "\n" + test::readFileBytes(entry.path());
    }
    return all;
}

// The operator password (an unusual one, set on both sides) must appear in
// nothing a job leaves behind: result files, the job logs, the execution
// log, the raw exchange log, the reports.
TEST(FullJobLog, OperatorPasswordIsWrittenNowhere) {
    const std::string password = "864209";
    sim::RegisterState state;
    state.operatorPassword = password;
    SimJob job(state);
    // Set before request() is called, since each request takes a copy of the configuration.
    job.config().datecsOperatorPassword = password;
    job.config().logMode = "Full";
    struct Run {
        const char* file;
        const char* fault;
        core::LogMode mode;
    };
    // The runs cover a clean sale, a sale line refused after the opening, a lost answer to the
    // opening and the Normal mode, so failure texts are searched as well.
    const Run runs[] = {
        {"cash_sale_units.inp", nullptr, core::LogMode::Full},
        {"discount_two_payments.inp", "cmd=49 action=error code=-111016", core::LogMode::Full},
        {"non_fiscal.inp", "cmd=48 action=lost", core::LogMode::Full},
        {"cash_in.inp", nullptr, core::LogMode::Normal},
    };
    std::string reports;
    for (const Run& run : runs) {
        job.copyExample(run.file);
        if (run.fault) job.control(std::string("fault ") + run.fault);
        RealJobRequest r = job.request(run.file);
        r.logMode = run.mode;
        r.includeInpContentInLogs = true;
        const RealJobResult result = job.run(r);
        // Reports are returned as text and not read from the folder, so they are collected here
        // and searched separately.
        reports += core::formatRealJobReport(result);
    }
    ASSERT_NE(reports.find("finalStatus=0"), std::string::npos) << reports;
    const std::string written = everythingUnder(job.dir());
    // These names prove that the logs were written and gathered; without them, the password's
    // absence would also hold for an empty folder.
    EXPECT_NE(written.find("job_full_"), std::string::npos);
    EXPECT_NE(written.find("datecs_raw_"), std::string::npos);
    EXPECT_NE(written.find("datecs_direct_execution_"), std::string::npos);
    EXPECT_EQ(written.find(password), std::string::npos) << written;
    EXPECT_EQ(reports.find(password), std::string::npos) << reports;
    EXPECT_EQ(job.reg().journal().text().find(password), std::string::npos);
}

}  // namespace
}  // namespace zlv::pipeline_test
