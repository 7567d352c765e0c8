// The folder bridge with the real job pipeline against the simulated
// register behind the device link's seam: job files in the input folder
// become receipts in the register's journal, exactly once, and every job
// whose fiscal state is in doubt stays in the job store.

#include <gtest/gtest.h>

#include "core/checks/print_width.h"
#include "core/files/output_name.h"
#include "core/jobstore/job_record.h"
#include "core/pipeline/job_processors.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;

class BridgeOnRegister : public ::testing::Test {
protected:
    BridgeOnRegister() {
        core::resetPrintColumnsCache();
        const core::AppConfig link = sim.comConfig(core::pathToUtf8(h.dir / "logs"));
        h.settings.connectionType = link.connectionType;
        h.settings.comPort = link.comPort;
        h.settings.baudRate = link.baudRate;
        h.settings.inputMask = "*.inp";
        h.settings.datecsOperatorPassword = "9517";  // the simulated register's
        h.bridge.setJobProcessor(&processor);
    }
    ~BridgeOnRegister() override { core::resetPrintColumnsCache(); }

    void dropExample(const std::string& name) {
        h.drop(name, test::readFileBytes(test::sourceDir() / "examples" / name));
    }
    std::size_t journalCount(const std::string& kind) { return sim.reg().journal().count(kind); }

    devicelink_test::SimLinkScope sim;
    BridgeHarness h;
    core::DefaultBridgeJobProcessor processor;
};

TEST_F(BridgeOnRegister, SampleJobsBecomeOneReceiptEachAndResultFiles) {
    dropExample("cash_sale_units.inp");
    dropExample("discount_two_payments.inp");
    dropExample("invalid.inp");
    dropExample("x_report.inp");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 3 && h.events.has(K::MovedToError); }))
        << h.events.dump();
    h.settle();
    EXPECT_EQ(journalCount("receipt-open"), 2u);
    EXPECT_EQ(journalCount("receipt-close"), 2u);
    EXPECT_EQ(journalCount("report-x"), 1u);
    for (const char* out : {"cash_sale_units.out", "discount_two_payments.out", "x_report.out"}) {
        EXPECT_TRUE(fs::exists(h.out() / out)) << out;
    }
    EXPECT_TRUE(fs::exists(h.error() / "invalid.inp"));
    EXPECT_TRUE(h.filesIn(h.input()).empty());
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    EXPECT_TRUE(h.bridge.armed());
}

TEST_F(BridgeOnRegister, ZReportDueKeepsTheJobForTheOperatorWithNothingPrinted) {
    sim.control("set shift-opened-at 2000-01-01T00:00:00");
    dropExample("cash_sale_units.inp");
    dropExample("x_report.inp");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::NeedsOperator)) << h.events.dump();
    for (int i = 0; i < 4; ++i) h.step();
    EXPECT_EQ(h.events.last(K::NeedsOperator).message, "z_report_required");
    EXPECT_EQ(h.events.last(K::NeedsOperator).failedDeviceResultCode, -111024);
    EXPECT_EQ(journalCount("receipt-open"), 0u);
    EXPECT_EQ(journalCount("report-x"), 0u) << "nothing after the pause";
    EXPECT_TRUE(fs::exists(h.input() / "x_report.inp"));
    EXPECT_FALSE(fs::exists(h.out() / "cash_sale_units.out"));
    ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
    const auto record = core::readJobStoreRecord(h.jobFolders(h.recovery())[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reasonCode, "z_report_required");
    EXPECT_EQ(record->datecsCommandCode, "48");
}

TEST_F(BridgeOnRegister, LostCloseAnswerWaitsAndTheReceiptIsNeverPrintedAgain) {
    sim.control("fault cmd=56 action=lost");
    dropExample("cash_sale_units.inp");
    dropExample("x_report.inp");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::NeedsOperator, 400)) << h.events.dump();
    h.settle();
    const std::string code = h.events.last(K::NeedsOperator).message;
    EXPECT_TRUE(code == "ambiguous_post_mutation" || code == "indeterminate_device_still_working") << code;
    EXPECT_FALSE(h.bridge.armed());
    // The operator arms again: the kept job is never run again on its own;
    // the next file is.
    sim.control("clear-faults");
    h.bridge.setArmed(true);
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
    h.settle();
    EXPECT_EQ(journalCount("receipt-open"), 1u);
    EXPECT_EQ(journalCount("report-x"), 1u);
    ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
    EXPECT_FALSE(fs::exists(h.out() / "cash_sale_units.out"));
}

// The register refuses the close: empty data, refusal bits, the receipt
// still open. The job is kept for the operator, no result claims the sale,
// and nothing more is sent: the next job does not run into the open receipt.
TEST_F(BridgeOnRegister, RefusedCloseKeepsTheJobAndSendsNothingMore) {
    sim.control("fault cmd=56 action=status bits=not-permitted exec=0");
    dropExample("cash_sale_units.inp");
    dropExample("x_report.inp");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::NeedsOperator, 400)) << h.events.dump();
    for (int i = 0; i < 4; ++i) h.step();
    EXPECT_FALSE(h.bridge.armed());
    EXPECT_FALSE(h.events.has(K::SourceDeleted)) << h.events.dump();
    EXPECT_EQ(journalCount("receipt-open"), 1u);
    EXPECT_EQ(journalCount("receipt-close"), 0u);
    EXPECT_EQ(journalCount("report-x"), 0u) << "nothing after the pause";
    EXPECT_FALSE(fs::exists(h.out() / "cash_sale_units.out"));
    EXPECT_TRUE(fs::exists(h.input() / "x_report.inp"));
    ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
    const auto record = core::readJobStoreRecord(h.jobFolders(h.recovery())[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->datecsCommandCode, "56");
}

// Job names of 250 to 255 bytes, each with an earlier result file and an
// earlier archived job of the same name: every name the job needs after its
// receipt printed fits the file system, so each job completes.
TEST_F(BridgeOnRegister, LongJobNamesCompleteWithAnEarlierResultAndArchivedFileOfTheSameName) {
    h.settings.successInputAction = core::SuccessInputAction::Archive;
    const fs::path archive = h.base / "archive";
    fs::create_directories(h.out());
    fs::create_directories(archive);
    h.start();
    int done = 0;
    for (std::size_t length = 250; length <= 255; ++length) {
        SCOPED_TRACE(length);
        const std::string stem(length - 4, static_cast<char>('a' + (length - 250)));
        const std::string name = stem + ".inp";
        const std::string plainResult = core::fitFileName(stem, ".out");
        test::writeFileBytes(h.out() / plainResult, "EARLIER RESULT");
        test::writeFileBytes(archive / name, "EARLIER JOB");
        dropExample("cash_sale_units.inp");
        fs::rename(h.input() / "cash_sale_units.inp", h.input() / name);
        ++done;
        ASSERT_TRUE(
            h.stepUntil([&] { return h.events.count(K::SourceArchived) == static_cast<std::size_t>(done); }, 400))
            << h.events.dump();
        h.settle();
        EXPECT_EQ(test::readFileBytes(h.out() / plainResult), "EARLIER RESULT");
        EXPECT_EQ(test::readFileBytes(archive / name), "EARLIER JOB");
        int results = 0;
        int archived = 0;
        for (const fs::path& f : h.filesIn(h.out())) {
            const std::string n = core::pathToUtf8(f.filename());
            EXPECT_LE(n.size(), 255u);
            if (n != plainResult && n.rfind(stem.substr(0, 200), 0) == 0) ++results;
        }
        for (const fs::path& f : h.filesIn(archive)) {
            const std::string n = core::pathToUtf8(f.filename());
            if (n != name && n.rfind(stem.substr(0, 200), 0) == 0) {
                ++archived;
                EXPECT_EQ(n.substr(n.size() - 4), ".inp") << n;
            }
        }
        EXPECT_EQ(results, 1) << "this job's result beside the earlier one";
        EXPECT_EQ(archived, 1) << "this job beside the earlier one";
    }
    EXPECT_EQ(journalCount("receipt-close"), 6u);
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    EXPECT_TRUE(h.bridge.armed()) << h.events.dump();
}

TEST_F(BridgeOnRegister, PortHeldAtFirstIsRetriedAndPrintsOnce) {
    sim.link().failNextSerialOpen = 5;  // another program holds the port
    dropExample("cash_sale_units.inp");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] { return h.events.has(K::SourceDeleted); }, 400, std::chrono::milliseconds(1000)))
        << h.events.dump();
    EXPECT_EQ(h.events.count(K::PreMutationConnectionFailed), 1u);
    EXPECT_TRUE(h.events.has(K::ConnectionRecovered));
    EXPECT_EQ(journalCount("receipt-close"), 1u);
}

// The QR code on, and a register that does not know command 84: the receipt
// is paid in full when it answers, so the job is closed and answered as any
// other, neither kept nor paused, and the refusal is noted in the logs.
TEST_F(BridgeOnRegister, QrUnknownToTheRegisterAfterThePaymentStillClosesEachReceipt) {
    sim.control("set unknown-commands 84");
    h.settings.advertisingQrEnabled = true;
    h.settings.advertisingQrData = "https://shop.example/r";
    dropExample("cash_sale_units.inp");
    dropExample("discount_two_payments.inp");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 2; })) << h.events.dump();
    h.settle();
    EXPECT_FALSE(h.events.has(K::NeedsOperator)) << h.events.dump();
    EXPECT_TRUE(h.bridge.armed());
    EXPECT_EQ(journalCount("receipt-close"), 2u);
    EXPECT_EQ(journalCount("qr"), 0u);
    EXPECT_TRUE(fs::exists(h.out() / "cash_sale_units.out"));
    EXPECT_TRUE(fs::exists(h.out() / "discount_two_payments.out"));
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    const std::string warning =
        "command 84 (advertising QR code) was refused after the receipt was paid in full (device refused DATECS "
        "command 84 without an error code: command code is invalid); the job goes on to the close without it";
    std::size_t noted = 0;
    for (const BridgeEvent& e : h.events.all()) {
        if (e.kind != K::JobFinished) continue;
        ASSERT_EQ(e.warnings.size(), 1u) << e.fileName;
        EXPECT_EQ(e.warnings[0], warning);
        ++noted;
    }
    EXPECT_EQ(noted, 2u);
    const std::string appLog = test::readFileBytes(h.base / "logs" / "zelvane_app.log");
    std::size_t lines = 0;
    for (std::size_t at = appLog.find("\nwarning=" + warning); at != std::string::npos;
         at = appLog.find("\nwarning=" + warning, at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << appLog;
}


// Frames of one command the register received.
std::size_t framesOf(devicelink_test::SimLinkScope& sim, std::int32_t code) {
    std::size_t n = 0;
    for (const sim::JournalEntry& e : sim.reg().journal().entriesOfKind("rx")) {
        if (e.text.find(" cmd=" + std::to_string(code) + " ") != std::string::npos) ++n;
    }
    return n;
}

TEST_F(BridgeOnRegister, ReceiptStateIsReadBeforeTheFirstJobAndNotAgainAfterAProvenClose) {
    dropExample("cash_sale_units.inp");
    dropExample("discount_two_payments.inp");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 2; })) << h.events.dump();
    h.settle();
    EXPECT_EQ(journalCount("receipt-close"), 2u);
    // One read for both: the first close's status bytes proved no document open.
    EXPECT_EQ(framesOf(sim, 76), 1u);
    // A queued service operation may leave a document open: the next job reads again.
    h.bridge.submitQueuedCommand(app::QueuedDeviceCommandKind::CashDrawer);
    dropExample("cash_in.inp");
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 3; })) << h.events.dump();
    EXPECT_EQ(framesOf(sim, 76), 2u);
}

TEST_F(BridgeOnRegister, OpenDocumentNoJobAccountsForKeepsNewJobsInTheInputFolder) {
    sim.control("set receipt nonfiscal");
    dropExample("cash_sale_units.inp");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] {
        for (const BridgeEvent& e : h.events.all()) {
            if (e.kind == K::Paused && e.message.find("open non-fiscal receipt that no kept job accounts for; new "
                                                      "jobs wait in the input folder") != std::string::npos) {
                return true;
            }
        }
        return false;
    })) << h.events.dump();
    h.settle();
    EXPECT_FALSE(h.bridge.armed());
    EXPECT_EQ(framesOf(sim, 48), 0u);
    EXPECT_TRUE(fs::exists(h.input() / "cash_sale_units.inp"));
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    EXPECT_FALSE(fs::exists(h.out() / "cash_sale_units.out"));
    // Closed at the register and armed again: printed once.
    sim.control("set receipt none");
    h.bridge.setArmed(true);
    ASSERT_TRUE(h.stepUntil([&] { return h.events.has(K::SourceDeleted); })) << h.events.dump();
    EXPECT_EQ(journalCount("receipt-close"), 1u);
    EXPECT_TRUE(fs::exists(h.out() / "cash_sale_units.out"));
}

TEST_F(BridgeOnRegister, UnreadReceiptStatePutsTheJobBackUntilARead) {
    sim.control("fault cmd=76 action=error code=-112003 count=2");
    dropExample("cash_sale_units.inp");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] { return h.events.has(K::SourceDeleted); })) << h.events.dump();
    // The register answered: the link works, the state does not read.
    EXPECT_EQ(h.events.count(K::ReceiptStateUnread), 1u) << h.events.dump();
    EXPECT_EQ(h.events.count(K::PreMutationConnectionFailed), 0u) << h.events.dump();
    EXPECT_EQ(framesOf(sim, 76), 3u);
    EXPECT_EQ(framesOf(sim, 48), 1u);
    EXPECT_EQ(journalCount("receipt-close"), 1u);
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
}

TEST_F(BridgeOnRegister, StopInTheRetryWaitPutsTheJobBackToPrintOnceLater) {
    sim.link().failNextSerialOpen = 5;  // the first open only
    dropExample("cash_sale_units.inp");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::PreMutationRetry)) << h.events.dump();
    h.bridge.requestStop();
    h.bridge.joinWorker();
    EXPECT_TRUE(fs::exists(h.input() / "cash_sale_units.inp"));
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    EXPECT_EQ(framesOf(sim, 48), 0u);
    // The next run, with the register healthy: one receipt, its result file.
    h.bridge.startWorker();
    h.bridge.setArmed(true);
    ASSERT_TRUE(h.stepUntil([&] { return h.events.has(K::SourceDeleted); })) << h.events.dump();
    EXPECT_EQ(journalCount("receipt-close"), 1u);
    EXPECT_TRUE(fs::exists(h.out() / "cash_sale_units.out"));
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
}
}  // namespace
}  // namespace zlv::bridge_test
