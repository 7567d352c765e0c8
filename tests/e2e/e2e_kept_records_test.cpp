// Every kind of record the job store can write or rebuild for a kept job, and
// what the operator reads from it: the reason, what the register may have
// done (mutationSafety) and the recovery card's text. "Nothing was printed"
// (726) only for a job the register refused at its first fiscal command; a
// job whose receipt may have opened never reads so, whatever its reason.
// The bridge runs the real pipeline against the simulated register; crash
// points are the records written on the job's road, each left behind in the
// work area as a crash leaves it and read back through the start-up pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/checks/print_width.h"
#include "core/jobstore/input_names.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/pipeline/job_processors.h"
#include "core/shell/recovery_card.h"
#include "device/datecs/error_codes.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace zlv::bridge_test {
namespace {

using core::MutationSafety;

constexpr std::int32_t kNoCard = 0;  // the job has its own notice (the 72-hour block)

std::int32_t cardTextId(const core::JobStoreRecord& record) {
    const shell::RecoveryCardModel m = shell::buildRecoveryCardModel(static_cast<const core::WaitingJobState&>(record),
                                                                     shell::PreservedReceiptVerdict::NotChecked, false);
    return m.visible ? m.messageTextId : kNoCard;
}

struct Expected {
    std::string reasonCode;
    MutationSafety safety;
    std::int32_t textId;
};

void expectRecord(const core::JobStoreRecord& r, const Expected& e, const std::string& what) {
    EXPECT_EQ(r.reasonCode, e.reasonCode) << what;
    EXPECT_EQ(core::mutationSafetyWord(r.mutationSafety), core::mutationSafetyWord(e.safety)) << what;
    EXPECT_EQ(cardTextId(r), e.textId) << what;
    EXPECT_EQ(core::provesNothingPrinted(r),
              e.safety == MutationSafety::NoMutationOccurred && (e.textId == 726 || e.textId == kNoCard))
        << what;
}

// The bridge with the real pipeline on the simulated register; every record
// written into a job folder is kept, as a crash right after it would leave it.
class BridgeOnSim {
public:
    BridgeOnSim() {
        core::resetPrintColumnsCache();
        const core::AppConfig link = sim.comConfig(core::pathToUtf8(h.dir / "logs"));
        h.settings.connectionType = link.connectionType;
        h.settings.comPort = link.comPort;
        h.settings.baudRate = link.baudRate;
        h.settings.inputMask = "*.inp";
        h.settings.datecsOperatorPassword = "9517";
        h.bridge.setJobProcessor(&processor);
        h.store.afterWrite = [this](const fs::path& path, std::string_view content) {
            if (path.filename() != "job.meta") return;
            std::lock_guard<std::mutex> g(m);
            writes.emplace_back(path.parent_path(), std::string(content));
        };
    }
    ~BridgeOnSim() { core::resetPrintColumnsCache(); }

    static std::string sample() { return test::readFileBytes(test::sourceDir() / "examples" / "cash_sale_units.inp"); }
    void runSample() {
        h.drop(jobName, job);
        h.start();
    }
    std::vector<std::pair<fs::path, std::string>> recordWrites() {
        std::lock_guard<std::mutex> g(m);
        return writes;
    }

    // The job runSample drops: the sample sale unless a row says otherwise.
    std::string jobName = "cash_sale_units.inp";
    std::string job = sample();
    devicelink_test::SimLinkScope sim;
    BridgeHarness h;
    core::DefaultBridgeJobProcessor processor;

private:
    std::mutex m;
    std::vector<std::pair<fs::path, std::string>> writes;
};

struct OutcomeRow {
    const char* what;
    std::vector<std::string> controls;  // for the simulated register
    std::size_t receiptsOpened;         // in its journal
    Expected expected;
    std::function<void(BridgeOnSim&)> setup = {};  // besides the controls
};

// The real pipeline's run, then ended with a status no outcome category
// explains: the bridge keeps the job as an "other failure" after the
// receipt's commands were sent.
class UnexplainedEnd final : public core::IRealJobProcessor {
public:
    core::RealJobResult process(const core::RealJobRequest& request) override {
        core::RealJobResult r = real.process(request);
        r.finalStatus = static_cast<core::RealJobFinalStatus>(99);
        return r;
    }
    core::DefaultBridgeJobProcessor real;
};

void unexplainedEnd(BridgeOnSim& b) {
    static UnexplainedEnd processor;
    b.h.bridge.setJobProcessor(&processor);
}

void zReportJob(BridgeOnSim& b) {
    b.jobName = "z.inp";
    b.job = "A;Z\r\n";
}

void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.what; }

// A row's test name from what it says: "close answer lost" -> CloseAnswerLost.
std::string rowName(std::string_view what) {
    std::string name;
    bool upper = true;
    for (const char c : what) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        upper = false;
    }
    return name;
}

class KeptOutcome : public ::testing::TestWithParam<OutcomeRow> {};

// Each register answer that makes the bridge keep the job.
TEST_P(KeptOutcome, SaysOnlyWhatTheRegisterProved) {
    const OutcomeRow& row = GetParam();
    BridgeOnSim b;
    for (const auto& c : row.controls) b.sim.control(c);
    if (row.setup) row.setup(b);
    b.runSample();
    ASSERT_TRUE(b.h.stepUntilEvent(BridgeEventKind::NeedsOperator, 400)) << b.h.events.dump();
    b.h.settle();
    EXPECT_EQ(b.sim.reg().journal().count("receipt-open"), row.receiptsOpened);
    const auto kept = b.h.jobFolders(b.h.recovery());
    ASSERT_EQ(kept.size(), 1u);
    const auto record = core::findRecoveryJob(b.h.base, core::pathToUtf8(kept[0].filename()));
    ASSERT_TRUE(record.has_value());
    expectRecord(*record, row.expected, row.what);
    // A receipt that opened is never "nothing was printed", whatever the reason.
    if (row.receiptsOpened != 0) {
        EXPECT_NE(record->mutationSafety, MutationSafety::NoMutationOccurred);
    }
}

const std::string kNap = std::to_string(device::datecs::kErrNapEmptyData);
const std::string kBlock = std::to_string(device::datecs::kErrNapBlocked72h);
const std::string kZDue = std::to_string(device::datecs::kErrZReportRequired24h);

INSTANTIATE_TEST_SUITE_P(
    FaultTable, KeptOutcome,
    ::testing::Values(OutcomeRow{"Z report due, the opening refused",
                                 {"set shift-opened-at 2000-01-01T00:00:00"},
                                 0,
                                 {"z_report_required", MutationSafety::NoMutationOccurred, 726}},
                      OutcomeRow{"72-hour block at the opening",
                                 {"fault cmd=48 action=error code=" + kBlock},
                                 0,
                                 {"mev_blocked_72h", MutationSafety::NoMutationOccurred, kNoCard}},
                      // The receipt opened; the sale line is refused with the Z-report code.
                      OutcomeRow{"Z-report code after the receipt opened",
                                 {"fault cmd=49 action=error code=" + kZDue},
                                 1,
                                 {"z_report_required", MutationSafety::MutationMayHaveStarted, 727}},
                      OutcomeRow{"72-hour code after the receipt opened",
                                 {"fault cmd=49 action=error code=" + kBlock},
                                 1,
                                 {"failure_after_possible_open_receipt", MutationSafety::MutationMayHaveStarted, 593}},
                      OutcomeRow{"empty tax-link data at the opening",
                                 {"fault cmd=48 action=error code=" + kNap},
                                 0,
                                 {"nap_empty_data", MutationSafety::MutationMayHaveStarted, 598}},
                      OutcomeRow{"sale line refused after the opening",
                                 {"fault cmd=49 action=error code=-111016"},
                                 1,
                                 {"failure_after_possible_open_receipt", MutationSafety::MutationMayHaveStarted, 593}},
                      OutcomeRow{"close refused in its status bytes",
                                 {"fault cmd=56 action=status bits=not-permitted exec=0"},
                                 1,
                                 {"device_refused_no_error_code", MutationSafety::MutationMayHaveStarted, 596}},
                      OutcomeRow{"other failure after a fiscal command",
                                 {},
                                 1,
                                 {"other_failure", MutationSafety::Unknown, 727},
                                 unexplainedEnd},
                      OutcomeRow{
                          "close answer lost",
                          {"fault cmd=56 action=lost"},
                          1,
                          {"indeterminate_device_still_working", MutationSafety::AmbiguousAfterLaterMutation, 595}},
                      // A Z report the register refused changed nothing, and
                      // the card says so without speaking of a receipt.
                      OutcomeRow{"Z report refused",
                                 {"fault cmd=69 action=error code=-111016"},
                                 0,
                                 {"failure_after_possible_open_receipt", MutationSafety::NoMutationOccurred, 763},
                                 zReportJob}),
    [](const ::testing::TestParamInfo<OutcomeRow>& param) { return rowName(param.param.what); });

// A scratch store holding one job in an area: its payload and, unless
// meta is "-", a job.meta with that text.
struct LeftJob {
    test::TempDir dir;
    fs::path in = dir / "in";
    fs::path root = dir.path();
    std::string id = "job-1700000000000-1";
    LeftJob(const std::string& area, const std::string& meta) {
        fs::create_directories(in);
        const fs::path job = root / area / id;
        fs::create_directories(job);
        test::writeFileBytes(job / "cash_sale_units.inp", BridgeOnSim::sample());
        if (meta != "-") test::writeFileBytes(core::jobMetaPath(job), meta);
    }
    // The start-up pass, then the job as the recovery area lists it.
    std::optional<core::JobStoreRecord> afterStartup() {
        const core::JobStoreStartupRecovery pass = core::recoverJobStoreAtStartup(in, root);
        EXPECT_EQ(pass.scan.status, core::JobStoreScanStatus::Clear) << pass.firstError;
        return core::findRecoveryJob(root, id);
    }
};

// The records a job's road writes before its outcome is known, each left in
// the work area by a crash right after it: the start-up pass keeps the job,
// and nothing in it reads as a refusal.
TEST(KeptRecords, EveryCrashPointOfTheJobsRoadReadsAsAnUnknownOutcome) {
    BridgeOnSim b;
    b.runSample();
    ASSERT_TRUE(b.h.stepUntilEvent(BridgeEventKind::SourceDeleted, 400)) << b.h.events.dump();
    b.h.settle();
    ASSERT_EQ(b.sim.reg().journal().count("receipt-open"), 1u);

    struct Point {
        const char* stage;  // the record's currentStage when written
        Expected expected;
    } points[] = {
        {"claimed", {"interrupted", MutationSafety::Unknown, 727}},
        {"fiscal_command_about_to_be_sent", {"interrupted", MutationSafety::MutationMayHaveStarted, 727}},
    };
    const auto writes = b.recordWrites();
    for (const Point& p : points) {
        SCOPED_TRACE(p.stage);
        const std::string marker = std::string("currentStage=") + p.stage + "\n";
        const auto written = std::find_if(writes.begin(), writes.end(),
                                          [&](const auto& w) { return w.second.find(marker) != std::string::npos; });
        ASSERT_NE(written, writes.end());
        LeftJob left("work", written->second);
        // The record names the job by its own folder.
        left.id = core::pathToUtf8(written->first.filename());
        fs::rename(left.root / "work" / "job-1700000000000-1", left.root / "work" / left.id);
        const auto r = left.afterStartup();
        ASSERT_TRUE(r.has_value());
        expectRecord(*r, p.expected, p.stage);
        EXPECT_EQ(r->lifecycleState, core::JobLifecycleState::Unverified);
    }
    // After the resolved write the job is settled: its file is deleted as
    // its record asks, and it is no kept job.
    const auto resolved = std::find_if(writes.begin(), writes.end(), [](const auto& w) {
        return w.second.find("lifecycleState=resolved\n") != std::string::npos;
    });
    ASSERT_NE(resolved, writes.end());
    LeftJob left("work", resolved->second);
    left.id = core::pathToUtf8(resolved->first.filename());
    fs::rename(left.root / "work" / "job-1700000000000-1", left.root / "work" / left.id);
    EXPECT_FALSE(left.afterStartup().has_value());
}

// Records the reader rebuilds or sets aside, in either area, and claims of an
// earlier version: never a refusal, never "nothing was printed".
TEST(KeptRecords, RebuiltDamagedAndLegacyRecordsNeverReadAsARefusal) {
    const Expected interrupted{"interrupted", MutationSafety::Unknown, 727};
    const Expected damaged{"record_damaged", MutationSafety::Unknown, 727};
    struct Case {
        const char* what;
        std::string meta;  // "-": none
        Expected expected;
    } cases[] = {
        {"only the job file", "-", interrupted},
        {"an empty job.meta", "", interrupted},
        {"a job.meta torn to zeros", std::string(64, '\0'), damaged},
        {"a job.meta of garbage bytes", "\x7f\x45\x4c\x46\x02\x01 garbage\n", damaged},
        {"a refusal whose job id is another folder's",
         "version=2\nreasonCode=z_report_required\nmutationSafety=no_mutation_occurred\njobId=job-2-2\n"
         "originalInputName=cash_sale_units.inp\n",
         damaged},
        {"a refusal whose job file lies elsewhere",
         "version=2\nreasonCode=z_report_required\nmutationSafety=no_mutation_occurred\npayloadPath=/elsewhere/"
         "cash_sale_units.inp\noriginalInputName=cash_sale_units.inp\n",
         damaged},
    };
    for (const char* area : {"work", "recovery"}) {
        for (const Case& c : cases) {
            const std::string what = std::string(area) + ": " + c.what;
            LeftJob left(area, c.meta);
            const auto r = left.afterStartup();
            ASSERT_TRUE(r.has_value()) << what;
            expectRecord(*r, c.expected, what);
            EXPECT_EQ(test::readFileBytes(core::utf8ToPath(r->payloadPath)), BridgeOnSim::sample()) << what;
        }
    }

    // Claim files and the sidecar of an earlier version, migrated at start.
    struct Legacy {
        const char* what;
        std::string sidecar;  // empty: none
        Expected expected;
    } legacy[] = {
        {"a stale claim file", "", {"legacy_stale_claim", MutationSafety::Unknown, 727}},
        // The sidecar says nothing of what the register did.
        {"a sidecar naming a Z report",
         "reasonCode=z_report_required\noriginalInputName=cash_sale_units.inp\njobId=job-7\n",
         {"z_report_required", MutationSafety::Unknown, 727}},
    };
    for (const Legacy& l : legacy) {
        test::TempDir dir;
        const fs::path in = dir / "in";
        fs::create_directories(in);
        test::writeFileBytes(in / "cash_sale_units.inp.zlv.processing", BridgeOnSim::sample());
        if (!l.sidecar.empty()) {
            test::writeFileBytes(
                in / std::string(core::kWaitingJobFileName),
                l.sidecar + "claimPath=" + core::pathToUtf8(in / "cash_sale_units.inp.zlv.processing") + "\n");
        }
        const core::JobStoreStartupRecovery pass = core::recoverJobStoreAtStartup(in, dir.path());
        EXPECT_EQ(pass.migratedCount, 1) << l.what << ": " << pass.firstError;
        const auto all = core::listRecoveryJobs(dir.path());
        ASSERT_EQ(all.size(), 1u) << l.what;
        expectRecord(all[0], l.expected, l.what);
    }
}

}  // namespace
}  // namespace zlv::bridge_test
