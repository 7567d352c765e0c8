// One job's run and settling on its own, without the bridge's worker: a job
// claimed into a scratch store runs through a scripted processor, and each
// way it ends leaves its file in one place, the events that say so and the
// armed flag as the bridge's next step needs them.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/bridge/job_settling.h"
#include "core/jobstore/job_record.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using core::JobStoreRecord;
using core::RegisterDocumentState;

// A job's run with the bridge's state as plain members; the host's waits
// are counted and end at once.
class SettlingRig : public app::JobSettlingHost {
public:
    // The store root is the temp folder itself, so the work and recovery areas lie beside in, out
    // and error. The listener keeps a pointer to this rig, so a rig has to stay where it was
    // built.
    SettlingRig() : processor(clock), publisher(clock) {
        for (const char* folder : {"in", "out", "error"}) fs::create_directories(base() / folder);
        settings = core::defaultAppSettings();
        settings.inputFolder = core::pathToUtf8(base() / "in");
        settings.outputFolder = core::pathToUtf8(base() / "out");
        settings.errorFolder = core::pathToUtf8(base() / "error");
        settings.logFolder = core::pathToUtf8(base() / "logs");
        snapshot.setJobStoreRoot(base());
        snapshot.setProcessor(&processor);
        publisher.setListener([this](const BridgeEvent& e) { events.add(e); });
    }

    // Each call makes a store on the rig's own fs and clock, so a failure set on fs before a run
    // acts on the stores used in it.
    core::JobStore jobStore(const fs::path& storeRoot) const override { return core::JobStore(storeRoot, fs, clock); }
    // Notes the wait without sleeping. A false return reports a stop request, which ends the
    // retries and sends the job back to the input folder.
    bool waitBeforeRetry(std::int64_t milliseconds) override {
        waits.push_back(milliseconds);
        return !stopRequested;
    }
    const std::vector<JobStoreRecord>& keptRecords(const fs::path&) override { return kept; }

    fs::path base() const { return dir.path(); }
    fs::path input() const { return base() / "in"; }
    // Claims name from the input folder and runs it.
    bool run(const std::string& name, bool armOnSuccess = false) {
        // Settings are published on each run, so a test may change them between building the rig
        // and running a job.
        snapshot.updateSettings(settings, 1);
        test::writeFileBytes(input() / name, "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
        // The claim takes the file out of the input folder, so a file found there after the run
        // was put back by settling.
        const core::JobClaimResult claim = jobStore(base()).claim(input() / name, name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
        // return a bool.
        EXPECT_TRUE(claim.ok) << claim.error;
        claimPath = claim.payloadPath;
        return settling.run(claim.payloadPath, name, armOnSuccess);
    }

    // Members are built in this order and destroyed in reverse. The folder comes first so that it
    // outlasts everything working in it, and the clock comes before the processor and publisher
    // that are given it.
    test::TempDir dir;
    core::SteppedClock clock;
    // Mutable because jobStore() is const. The member shares its name with the namespace, but
    // before :: only the namespace is looked up, so fs::path still works in this class.
    mutable FaultyJobStoreFs fs;
    ScriptedProcessor processor;
    EventLog events;
    app::BridgePublisher publisher;
    app::BridgeSnapshot snapshot;
    core::AppSettings settings;
    std::mutex storeLock;
    core::PendingPromotions promotions;
    // A rig starts armed with the open receipt notice set; tests that watch either one change set
    // the opposite value first where they need it.
    std::atomic<bool> armed{true};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> recoveryWritten{false};
    std::atomic<bool> openReceiptNotice{true};
    std::atomic<std::uint64_t> runsBegun{0};
    core::ReceiptStateProof receiptState;
    app::UnreadStateRetry unreadState;
    std::vector<std::int64_t> waits;
    std::vector<JobStoreRecord> kept;
    fs::path claimPath;
    // Declared last because it is tied to the members above. The state carries references to them
    // (a mutex and atomics cannot be copied), which is how a test sees what a run did to armed or
    // runsBegun.
    app::JobSettling settling{clock, publisher, snapshot,
                              app::JobSettlingState{storeLock, promotions, armed, stopRequested, recoveryWritten,
                                                    openReceiptNotice, runsBegun, receiptState, unreadState},
                              *this};
};

// Execution failed with a fiscal command sent and no sign that the first one was refused, so the
// register may hold an open receipt. Such a job must be kept for the operator and not run again by
// itself.
RealJobResult afterMutation(const std::string& message) {
    RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, message);
    r.validationOk = r.identityReadOk = r.executionStarted = r.mutationCommandSent = true;
    r.hasFailedCommandCode = true;
    r.failedCommandCode = 53;
    r.outDeviceNumber = "12345678";
    return r;
}

// A job stopped by the receipt state check, with no mutation flag set, so its file may go back to
// the input folder. answered separates a register that replied from one that stayed silent, which
// matters when the state is Unread.
RealJobResult stoppedForDocument(RegisterDocumentState state, bool answered) {
    RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, "receipt state");
    r.stoppedForOpenDocument = true;
    r.documentStateRead = true;
    r.documentStateAnswered = answered;
    r.documentState = state;
    r.outDeviceNumber = "12345678";
    return r;
}

// Where each way of ending leaves the job's file, what the last events say,
// whether the pass may go on and whether the bridge stays armed.
TEST(JobSettling, EachEndLeavesTheFileInOnePlace) {
    // Gone means the job's file was deleted after a print; Work means it is still claimed in the
    // store, neither given back nor filed elsewhere.
    enum class Place { Gone, Input, Error, Recovery, Work };
    struct Case {
        const char* name;
        std::function<RealJobResult(const RealJobRequest&)> result;
        Place place;
        std::vector<K> lastEvents;
        bool goOn;
        bool armed;
    };
    // lastEvents is just the tail of the log, and goOn is what run() returns. A Refused result
    // goes back to the input folder with a pause, although classifyJobOutcome by itself answers
    // ErrorFolder for that status.
    const std::vector<Case> cases = {
        {"printed",
         [](const RealJobRequest& r) { return ScriptedProcessor::success(r); },
         Place::Gone,
         {K::JobFinished, K::FinalizingSuccess, K::SourceDeleted},
         true,
         true},
        {"invalid input",
         [](const RealJobRequest&) { return ScriptedProcessor::status(RealJobFinalStatus::ValidationFailed, "bad"); },
         Place::Error,
         {K::JobFinished, K::JobFailed, K::MovedToError},
         true,
         true},
        {"refused before sending",
         [](const RealJobRequest&) { return ScriptedProcessor::status(RealJobFinalStatus::Refused, "no"); },
         Place::Input,
         {K::JobStarted, K::Paused},
         false,
         false},
        {"answer lost after a fiscal command",
         [](const RealJobRequest&) { return afterMutation("lost"); },
         Place::Recovery,
         {K::NeedsOperator, K::Paused},
         false,
         false},
        {"store could not say fiscal commands come",
         [](const RealJobRequest&) {
             // Here the job stays in the work area and the bridge pauses: the flag, not the
             // ExecutionFailed status, decides where it ends.
             RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, "disk full");
             r.stoppedBeforeFiscalCommands = true;
             return r;
         },
         Place::Work,
         {K::JobStoreBlocked, K::Paused},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that files, events and the armed flag of one ending cannot
        // leak into the next.
        SettlingRig rig;
        rig.processor.setScript([&](const RealJobRequest& r, int) { return c.result(r); });
        const bool goOn = rig.run("a.txt");
        EXPECT_EQ(goOn, c.goOn) << rig.events.dump();
        EXPECT_EQ(rig.armed.load(), c.armed);
        const std::vector<K> kinds = rig.events.kinds();
        // Guards the iterator arithmetic below: with fewer events than expected, end() minus the
        // size would point before the beginning.
        ASSERT_GE(kinds.size(), c.lastEvents.size()) << rig.events.dump();
        EXPECT_EQ(std::vector<K>(kinds.end() - static_cast<std::ptrdiff_t>(c.lastEvents.size()), kinds.end()),
                  c.lastEvents)
            << rig.events.dump();
        EXPECT_EQ(rig.runsBegun.load(), 1u);
        // Each place is compared both ways, so a file left in two places fails just as a missing
        // one does. For "invalid input" the error folder must hold a.txt while input, recovery and
        // work hold nothing.
        EXPECT_EQ(fs::exists(rig.input() / "a.txt"), c.place == Place::Input);
        EXPECT_EQ(fs::exists(rig.base() / "error" / "a.txt"), c.place == Place::Error);
        EXPECT_EQ(filesUnder(core::recoveryAreaPath(rig.base())).empty(), c.place != Place::Recovery);
        // A kept job's record is new in recovery: the next pass reads it.
        EXPECT_EQ(rig.recoveryWritten.load(), c.place == Place::Recovery);
        EXPECT_EQ(filesUnder(core::workAreaPath(rig.base())).empty(), c.place != Place::Work);
        EXPECT_TRUE(rig.snapshot.activeJob().payload.empty());
    }
}

TEST(JobSettling, ThePrintedReRunArmsTheBridgeAndClearsTheOpenReceiptNotice) {
    SettlingRig rig;
    // run() does not refuse a job because the bridge is paused; the armed flag matters for what
    // follows. The notice starts set, so the check below sees it cleared.
    rig.armed = false;
    EXPECT_TRUE(rig.run("a.txt", true)) << rig.events.dump();
    EXPECT_TRUE(rig.armed.load());
    EXPECT_EQ(rig.events.last(K::Armed).fileName, "a.txt");
    EXPECT_FALSE(rig.openReceiptNotice.load());

    // Without the re-run's arming a paused bridge stays paused after a print.
    SettlingRig plain;
    plain.armed = false;
    // The job prints, yet the result is false: it says whether the pass may take another job, and
    // a paused bridge may not.
    EXPECT_FALSE(plain.run("a.txt"));
    EXPECT_FALSE(plain.armed.load());
    EXPECT_FALSE(plain.events.has(K::Armed));
}

TEST(JobSettling, TheRunningJobsFileIsNamedOnlyWhileItRuns) {
    SettlingRig rig;
    fs::path during;
    // The active job is cleared by the time run() returns, so its path has to be read from inside
    // the processor call.
    rig.processor.setScript([&](const RealJobRequest& r, int) {
        during = rig.snapshot.activeJob().payload;
        return ScriptedProcessor::success(r);
    });
    rig.run("a.txt");
    EXPECT_EQ(during, rig.claimPath);
    EXPECT_TRUE(rig.snapshot.activeJob().payload.empty());

    // The return type is written out because a lambda that only throws would be deduced to return
    // void, which does not fit the script.
    rig.processor.setScript([](const RealJobRequest&, int) -> RealJobResult { throw std::runtime_error("boom"); });
    EXPECT_THROW(rig.run("b.txt"), std::runtime_error);
    EXPECT_TRUE(rig.snapshot.activeJob().payload.empty());
    // claimPath now belongs to b.txt: the rig stores it before settling starts, so it is set even
    // though run() threw.
    EXPECT_TRUE(fs::exists(rig.claimPath)) << "the job stays claimed in the store";
}

TEST(JobSettling, AnUnreachableRegisterIsRetriedAndAStopPutsTheJobBack) {
    SettlingRig rig;
    // call counts from 0, so attempts 0 and 1 fail and the third one prints.
    rig.processor.setScript([](const RealJobRequest& r, int call) {
        if (call < 2) return ScriptedProcessor::status(RealJobFinalStatus::IdentityFailed, "no answer");
        return ScriptedProcessor::success(r);
    });
    EXPECT_TRUE(rig.run("a.txt")) << rig.events.dump();
    // The waits are the first two retry steps, 5 and 15 seconds, in milliseconds.
    EXPECT_EQ(rig.waits, (std::vector<std::int64_t>{5000, 15000}));
    // The lost connection is told once for the whole streak, while each retry has an event of its
    // own.
    EXPECT_EQ(rig.events.count(K::PreMutationConnectionFailed), 1u);
    EXPECT_EQ(rig.events.count(K::PreMutationRetry), 2u);
    EXPECT_TRUE(rig.events.has(K::ConnectionRecovered));
    EXPECT_TRUE(rig.events.has(K::SourceDeleted));

    // A stop during the wait: nothing was sent, so the job goes back.
    SettlingRig stopped;
    stopped.processor.setScript(
        [](const RealJobRequest&, int) { return ScriptedProcessor::status(RealJobFinalStatus::IdentityFailed, "x"); });
    // Set before the run, yet the first attempt still goes out; the stop takes effect at the wait
    // after it.
    stopped.stopRequested = true;
    EXPECT_FALSE(stopped.run("a.txt"));
    EXPECT_EQ(stopped.processor.calls(), 1) << "a claimed job runs once even after a stop request";
    EXPECT_TRUE(fs::exists(stopped.input() / "a.txt"));
    EXPECT_TRUE(filesUnder(core::workAreaPath(stopped.base())).empty());
}

TEST(JobSettling, AnOpenDocumentPausesTheBridgeAndNamesTheKeptJobThatHoldsIt) {
    SettlingRig rig;
    rig.processor.setScript(
        [](const RealJobRequest&, int) { return stoppedForDocument(RegisterDocumentState::FiscalOpen, true); });
    // The register reports an open receipt and the rig has no kept jobs, so the message can name
    // only the register. Nothing was sent for a.txt, which therefore returns to the input folder.
    EXPECT_FALSE(rig.run("a.txt"));
    EXPECT_FALSE(rig.armed.load());
    EXPECT_TRUE(fs::exists(rig.input() / "a.txt"));
    EXPECT_EQ(rig.events.last(K::Paused).message,
              "Register 12345678 has an open fiscal receipt that no kept job accounts for; new jobs wait in the "
              "input folder until it is closed");

    SettlingRig held;
    JobStoreRecord holder;
    // The kept job is tied to the receipt by its register number, the same 12345678 that the
    // stopped result reports, and by its ReceiptOpen state. The operator is then pointed to
    // older.txt and not to the new job.
    holder.expectedEcc = "12345678";
    holder.originalInputName = "older.txt";
    holder.lifecycleState = core::JobLifecycleState::ReceiptOpen;
    held.kept = {holder};
    // Cleared first, so that the check at the end shows the run itself set it.
    held.openReceiptNotice = false;
    held.processor.setScript(
        [](const RealJobRequest&, int) { return stoppedForDocument(RegisterDocumentState::FiscalOpen, true); });
    EXPECT_FALSE(held.run("a.txt"));
    EXPECT_EQ(held.events.last(K::NeedsOperator).fileName, "older.txt");
    EXPECT_EQ(held.events.last(K::Paused).message, "open receipt on this ECC blocks new claims");
    EXPECT_TRUE(held.openReceiptNotice.load()) << "the claim pass does not say it again";
}

TEST(JobSettling, AnUnreadReceiptStateIsSaidOncePerJobAndTheBridgeStaysArmed) {
    SettlingRig rig;
    rig.processor.setScript(
        [](const RealJobRequest&, int) { return stoppedForDocument(RegisterDocumentState::Unread, true); });
    EXPECT_FALSE(rig.run("a.txt"));
    // An unread state holds back claims for a while by the clock instead of disarming, so the
    // bridge can go on by itself later. run() still returns false to end this pass.
    EXPECT_TRUE(rig.armed.load());
    EXPECT_TRUE(fs::exists(rig.input() / "a.txt"));
    EXPECT_EQ(rig.events.count(K::ReceiptStateUnread), 1u);
    EXPECT_TRUE(rig.unreadState.claimWaits(rig.clock.steadyNow()));

    // The first run put a.txt back; it is removed so the second starts from a fresh file. The same
    // rig keeps unreadState, which is why the event count stays at 1.
    fs::remove(rig.input() / "a.txt");
    EXPECT_FALSE(rig.run("a.txt"));
    EXPECT_EQ(rig.events.count(K::ReceiptStateUnread), 1u) << rig.events.dump();

    // No answer at all is the connection, not the register's state.
    SettlingRig silent;
    silent.processor.setScript(
        [](const RealJobRequest&, int) { return stoppedForDocument(RegisterDocumentState::Unread, false); });
    silent.run("a.txt");
    EXPECT_FALSE(silent.events.has(K::ReceiptStateUnread));
    EXPECT_TRUE(silent.events.has(K::PreMutationConnectionFailed));
}

TEST(JobSettling, FailuresToSettleArePausesThatNameTheReason) {
    // The error folder's move fails: the file stays in the store.
    SettlingRig rig;
    // Fails moves that start outside the input folder: the claim's own move out of it works, and
    // the later move to the error folder does not.
    rig.fs.failMoveNoReplace = [&](const fs::path& from) { return from.parent_path() != rig.input(); };
    // Both kinds of move fail, so settling cannot get through by using the other one.
    rig.fs.failMove = rig.fs.failMoveNoReplace;
    rig.processor.setScript([](const RealJobRequest&, int) {
        return ScriptedProcessor::status(RealJobFinalStatus::ValidationFailed, "bad");
    });
    EXPECT_FALSE(rig.run("a.txt"));
    EXPECT_FALSE(rig.armed.load());
    EXPECT_TRUE(rig.events.has(K::CleanupIncomplete)) << rig.events.dump();
    EXPECT_FALSE(rig.events.has(K::MovedToError));
    // The bridge pauses and the file stays at its claimed path, so the job is not lost when it
    // cannot be filed.
    EXPECT_TRUE(fs::exists(rig.claimPath));

    // No processor: refused with nothing sent, and the next job may run.
    SettlingRig bare;
    // Without a processor the job is filed as an error with its reason, and runsBegun stays 0
    // because no run reached a processor.
    bare.snapshot.setProcessor(nullptr);
    EXPECT_TRUE(bare.run("a.txt"));
    EXPECT_EQ(bare.events.last(K::MovedToError).message, "job processor not configured");
    EXPECT_TRUE(fs::exists(bare.base() / "error" / "a.txt"));
    EXPECT_EQ(bare.runsBegun.load(), 0u);
}

}  // namespace
}  // namespace zlv::bridge_test
