#include "core/shell/todays_jobs.h"

#include <gtest/gtest.h>

#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::shell {
namespace {

std::string record(std::string_view status, std::string_view ts = "2026-09-30T08:00:00.123Z",
                   std::string_view origin = "folder-bridge") {
    std::string r = "---\nlogKind=NormalJobSummary\norigin=";
    r += origin;
    r += "\nfinalStatus=";
    r += status;
    r += "\ntimestampUtcMs=";
    r += ts;
    r += "\nexitCode=0\n";
    return r;
}

TEST(TodaysJobs, CountsByFinalStatus) {
    struct Case {
        const char* status;
        TodaysJobCounts expected;
    };
    const Case cases[] = {
        {"Success", {1, 1, 0, 0}},          {"Cancelled", {1, 0, 1, 0}},      {"Refused", {1, 0, 0, 1}},
        {"ValidationFailed", {1, 0, 0, 1}}, {"IdentityFailed", {1, 0, 0, 1}}, {"ExecutionFailed", {1, 0, 0, 1}},
        {"Unknown", {1, 0, 0, 1}},          {"success", {1, 0, 0, 1}},        {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countTodaysJobs(record(c.status), "2026-09-30"), c.expected) << c.status;
    }
}

// A job kept and run again later leaves two records under one job id: it
// counts once, by the last. Records without an id count each.
TEST(TodaysJobs, AJobRunAgainCountsOnceByItsLastRecord) {
    const auto withId = [](std::string_view id, std::string_view status) {
        return record(status) + "jobId=" + std::string(id) + "\n";
    };
    struct Case {
        const char* name;
        std::string log;
        TodaysJobCounts expected;
    };
    const Case cases[] = {
        {"refused, then printed", withId("job-1", "ExecutionFailed") + withId("job-1", "Success"), {1, 1, 0, 0}},
        {"printed, then a failed copy", withId("job-1", "Success") + withId("job-1", "Refused"), {1, 0, 0, 1}},
        {"two jobs", withId("job-1", "ExecutionFailed") + withId("job-2", "Success"), {2, 1, 0, 1}},
        {"three runs", withId("j", "Refused") + withId("j", "Refused") + withId("j", "Cancelled"), {1, 0, 1, 0}},
        {"no ids", record("ExecutionFailed") + record("Success"), {2, 1, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(countTodaysJobs(c.log, "2026-09-30"), c.expected) << c.name;
}

TEST(TodaysJobs, SkipsOtherOriginsDaysAndLooseLines) {
    std::string log =
        "2026-09-30 app line\nlogKind=NormalJobSummary\norigin=folder-bridge\nfinalStatus=Success\n"
        "timestampUtcMs=2026-09-30T01:00:00.000Z\n";  // key lines before any record
    log += record("Success", "2026-09-30T01:00:00.000Z", "command-line");
    log += record("Success", "2026-09-29T23:59:59.999Z");
    log += "---\nlogKind=NormalJobSummary\norigin=folder-bridge\ntimestampUtcMs=2026-09-30T02:00:00.000Z\n";
    log +=
        "---\nlogKind=JobStart\norigin=folder-bridge\nfinalStatus=Success\ntimestampUtcMs=2026-09-30T02:00:00.000Z\n";
    log += record("Cancelled");
    log +=
        "---\r\n  finalStatus \t=  Success \r\nlogKind=NormalJobSummary\r\norigin=folder-bridge\r\n"
        "no equals sign\r\ntimestampUtcMs=2026-09-30T05:00:00.000Z";  // last record, no line feed
    EXPECT_EQ(countTodaysJobs(log, "2026-09-30"), (TodaysJobCounts{2, 1, 1, 0}));
}

TEST(TodaysJobs, RepeatedKeyKeepsLastValue) {
    const std::string log = record("Success") + "finalStatus=Refused\n";
    EXPECT_EQ(countTodaysJobs(log, "2026-09-30"), (TodaysJobCounts{1, 0, 0, 1}));
}

// The record's UTC date is compared with the local date: around local
// midnight the two differ east and west of UTC.
TEST(TodaysJobs, LocalDayAgainstUtcDateAcrossMidnight) {
    using namespace std::chrono;
    const std::string lateUtc = record("Success", "2026-09-29T22:30:00.000Z");
    const std::string earlyUtc = record("Success", "2026-09-30T00:30:00.000Z");

    // UTC+3, local 00:40 on the 30th; the first record is still the 29th in UTC.
    core::FixedClock east(core::utcInstant(2026, 9, 29, 21, 40), hours(3));
    EXPECT_EQ(todayLocalDateText(east), "2026-09-30");
    EXPECT_EQ(countTodaysJobs(lateUtc, todayLocalDateText(east)).finished, 0);
    EXPECT_EQ(countTodaysJobs(earlyUtc, todayLocalDateText(east)).finished, 1);

    // UTC-5, local 23:10 on the 29th while UTC is already the 30th.
    core::FixedClock west(core::utcInstant(2026, 9, 30, 4, 10), hours(-5));
    EXPECT_EQ(todayLocalDateText(west), "2026-09-29");
    EXPECT_EQ(countTodaysJobs(lateUtc, todayLocalDateText(west)).finished, 1);
    EXPECT_EQ(countTodaysJobs(earlyUtc, todayLocalDateText(west)).finished, 0);
}

TEST(TodaysJobs, LoadsFromFileOrGivesZeros) {
    test::TempDir dir;
    const core::FixedClock clock(core::utcInstant(2026, 9, 30, 12, 0));
    const auto path = dir.path() / "zelvane_app.log";
    EXPECT_EQ(loadTodaysJobCounts(core::pathToUtf8(dir.path() / "missing.log"), clock), TodaysJobCounts{});
    test::writeFileBytes(path, record("Success") + record("ExecutionFailed"));
    EXPECT_EQ(loadTodaysJobCounts(core::pathToUtf8(path), clock), (TodaysJobCounts{2, 1, 0, 1}));
}

// Full log mode: the FullJobLifecycle block of the day's job_full_ log,
// dated by the job's end; its many other keys (execution.finalStatus among
// them) and its file disposition records change nothing.
// Each record is a job of its own.
std::string fullRecord(std::string_view status, std::string_view finished = "2026-09-30T08:00:00.123Z",
                       std::string_view padding = "") {
    static int jobs = 0;
    const std::string id = "job-" + std::to_string(++jobs);
    std::string r =
        "---\r\nlogKind=FullJobLifecycle\r\njobId=" + id + "\r\nstartedAtUtcMs=2026-09-29T23:59:59.000Z\r\n";
    r += "finishedAtUtcMs=" + std::string(finished) + "\r\norigin=folder-bridge\r\nphase=INP\r\n";
    r += padding;
    r += "execution.finalStatus=Completed\r\nphase=JOB_END\r\nfinalStatus=" + std::string(status) + "\r\n";
    r += "---\r\nlogKind=FullJobLifecycleFileDisposition\r\njobId=" + id +
         "\r\ntimestampUtcMs=" + std::string(finished) + "\r\norigin=folder-bridge\r\nfinalStatus=Success\r\n";
    return r;
}

TEST(TodaysJobs, FullLifecycleRecordsCountByTheirEnd) {
    EXPECT_EQ(countTodaysJobs(fullRecord("Success") + fullRecord("Refused") + fullRecord("Cancelled"), "2026-09-30"),
              (TodaysJobCounts{3, 1, 1, 1}));
    EXPECT_EQ(countTodaysJobs(fullRecord("Success", "2026-09-29T23:59:59.999Z"), "2026-09-30"), TodaysJobCounts{});
    // The Normal summary's timestamp key does not date a full record.
    EXPECT_EQ(countTodaysJobs("---\nlogKind=FullJobLifecycle\norigin=folder-bridge\n"
                              "timestampUtcMs=2026-09-30T08:00:00.000Z\nfinalStatus=Success\n",
                              "2026-09-30"),
              TodaysJobCounts{});
}

TEST(TodaysJobs, LoadsBothLogsFromTheLogFolder) {
    test::TempDir dir;
    const core::FixedClock clock(core::utcInstant(2026, 9, 30, 12, 0));
    EXPECT_EQ(todaysFullJobLogName(clock), "job_full_20260930.log");
    const auto app = dir.path() / "zelvane_app.log";
    test::writeFileBytes(app, record("Success"));
    // A full log larger than the pieces it is read in, with a record whose
    // lines straddle a piece boundary.
    std::string padding;
    for (int i = 0; padding.size() < (3u << 20); ++i) {
        padding += "inp.line[" + std::to_string(i) + "]=" + std::string(97, 'x') + "\r\n";
    }
    test::writeFileBytes(dir.path() / "job_full_20260930.log",
                         fullRecord("ExecutionFailed", "2026-09-30T08:00:00.123Z", padding) + fullRecord("Success"));
    test::writeFileBytes(dir.path() / "job_full_20260929.log", fullRecord("Success"));  // another day's file
    EXPECT_EQ(loadTodaysJobCounts(core::pathToUtf8(app), dir.path(), clock), (TodaysJobCounts{3, 2, 0, 1}));
    EXPECT_EQ(loadTodaysJobCounts(core::pathToUtf8(dir.path() / "missing.log"), dir.path() / "missing", clock),
              TodaysJobCounts{});
}

}  // namespace
}  // namespace zlv::shell
