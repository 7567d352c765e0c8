// Leaving the tray application while jobs wait: "Exit now" and the end of
// the Windows session during the second of three jobs let that job finish on
// the simulated register, and the third is never claimed. Two receipts in the
// journal, two result files, the third job file untouched in the input
// folder and nothing left in the job store.

#include "tests/core/shell_device/shell_on_sim.h"

#include <condition_variable>
#include <thread>

namespace shell_sim_test {
namespace {

// The bridge's job processor, holding the second job until the test lets
// it go on (the operator acts while it prints).
class HeldProcessor : public zlv::core::IRealJobProcessor {
public:
    explicit HeldProcessor(zlv::core::IRealJobProcessor& real) : real_(real) {}
    zlv::core::RealJobResult process(const zlv::core::RealJobRequest& request) override {
        {
            std::unique_lock<std::mutex> lk(m_);
            if (calls_++ == 1) {
                holding_ = true;
                cv_.notify_all();
                cv_.wait(lk, [&] { return released_; });
            }
        }
        return real_.process(request);
    }
    bool holding() {
        std::lock_guard<std::mutex> g(m_);
        return holding_;
    }
    void release() {
        {
            std::lock_guard<std::mutex> g(m_);
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    zlv::core::IRealJobProcessor& real_;
    std::mutex m_;
    std::condition_variable cv_;
    int calls_ = 0;
    bool holding_ = false;
    bool released_ = false;
};

struct ExitWithBacklog : ShellOnSim {
    HeldProcessor held{model.jobProcessor};

    // Three jobs; returns once the second one is printing.
    void runUntilTheSecondJobPrints() {
        connectToSim();
        model.bridge.setJobProcessor(&held);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            zlv::test::writeFileBytes(input() / name, "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
        }
        model.bridge.startWorker();
        model.bridge.setArmed(true);
        model.status.armed = true;
        for (int i = 0; i < 400 && !held.holding(); ++i) {
            if (clock.awaitWaiters(1, std::chrono::milliseconds(50))) clock.advance(std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(held.holding());
        for (const auto& e : eventsSoFar()) model.handleBridgeEvent(e);
        ASSERT_TRUE(model.status.jobInProgress);
    }
    // What the window's destruction does: the shutdown stops the bridge and
    // waits for the job in progress, which goes on only after the stop.
    void shutDownWhileTheJobPrints() {
        std::thread releaser([this] {
            while (!model.bridge.stopRequested()) std::this_thread::yield();
            held.release();
        });
        model.shutdown();
        releaser.join();
    }
    void expectTwoReceiptsAndTheThirdJobUntouched() {
        EXPECT_EQ(sim.reg().journal().count("receipt-close"), 2u);
        EXPECT_EQ(filesIn(input()), (std::vector<std::string>{"c.txt"}));
        EXPECT_EQ(filesIn(output()).size(), 2u);
        EXPECT_TRUE(filesIn(dir / "work").empty()) << "no job is left claimed";
        EXPECT_TRUE(filesIn(recovery()).empty());
        for (const auto& e : eventsSoFar()) {
            if (e.kind == zlv::app::BridgeEventKind::Claimed) {
                EXPECT_NE(e.fileName, "c.txt");
            }
        }
    }
    fs::path output() const { return dir / "output"; }
};

TEST_F(ExitWithBacklog, ExitNowLetsTheJobFinishAndClaimsNoMore) {
    runUntilTheSecondJobPrints();
    fx.answers = {zlv::ui::kMessageBoxYes};  // "Exit now"
    ASSERT_TRUE(actions.confirmExitAllowed());
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].buttons.at(1).resultId, zlv::ui::kMessageBoxYes);
    model.exitApplication();
    EXPECT_EQ(fx.destroyCalls, 1);
    shutDownWhileTheJobPrints();
    expectTwoReceiptsAndTheThirdJobUntouched();
}

TEST_F(ExitWithBacklog, TheEndOfTheSessionLetsTheJobFinishAndClaimsNoMore) {
    runUntilTheSecondJobPrints();
    model.onQueryEndSession();
    model.onEndSession(true);
    EXPECT_EQ(fx.destroyCalls, 1);
    shutDownWhileTheJobPrints();
    expectTwoReceiptsAndTheThirdJobUntouched();
}

}  // namespace
}  // namespace shell_sim_test
