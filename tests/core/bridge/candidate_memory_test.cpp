// What the claim pass remembers of the input folder's files between passes:
// the one stability wait, the once-a-minute claim failure report, the
// detected notice and the candidates that still wait.

#include <gtest/gtest.h>

#include <chrono>

#include "core/bridge/candidate_memory.h"

namespace zlv::app {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CandidateMemory, OneStabilityWaitFromTheLastObservation) {
    CandidateMemory memory;
    const CandidateMemory::SteadyTime t0{};
    EXPECT_EQ(memory.takeStabilityWait(t0, 200), 0);  // nothing counting

    memory.counting(t0);
    memory.counting(t0 + milliseconds(50));  // the last observation counts
    EXPECT_EQ(memory.takeStabilityWait(t0 + milliseconds(100), 200), 150);
    EXPECT_EQ(memory.takeStabilityWait(t0 + milliseconds(100), 200), 0);  // taken once

    memory.counting(t0);
    EXPECT_EQ(memory.takeStabilityWait(t0 + microseconds(199'500), 200), 1);  // rounded up
    memory.counting(t0);
    EXPECT_EQ(memory.takeStabilityWait(t0 + milliseconds(300), 200), 0);  // already past
    memory.counting(t0);
    EXPECT_EQ(memory.takeStabilityWait(t0, 0), 0);  // no delay configured
}

TEST(CandidateMemory, ClaimFailureReportedOnceAMinutePerFileUntilClaimed) {
    CandidateMemory memory;
    const CandidateMemory::SteadyTime t0{};
    EXPECT_TRUE(memory.claimFailureReportDue("a", t0));
    EXPECT_FALSE(memory.claimFailureReportDue("a", t0 + seconds(59)));
    EXPECT_TRUE(memory.claimFailureReportDue("b", t0 + seconds(59)));  // each file on its own
    EXPECT_TRUE(memory.claimFailureReportDue("a", t0 + seconds(60)));
    memory.claimed("a");
    EXPECT_TRUE(memory.claimFailureReportDue("a", t0 + seconds(61)));
}

TEST(CandidateMemory, DetectedOnceUntilStableAndWaitingUntilForgotten) {
    CandidateMemory memory;
    EXPECT_TRUE(memory.detected("/in/a.txt"));
    EXPECT_FALSE(memory.detected("/in/a.txt"));
    memory.stability("/in/a.txt").count = 2;
    memory.stable("/in/a.txt");
    EXPECT_TRUE(memory.detected("/in/a.txt"));  // a new file under the name
    EXPECT_EQ(memory.stability("/in/a.txt").count, 0);

    memory.setWaiting({"/in/a.txt", "/in/b.txt"}, "/in");
    EXPECT_EQ(memory.waitingFolder(), std::filesystem::path("/in"));
    EXPECT_TRUE(memory.forget("/in/a.txt"));
    EXPECT_TRUE(memory.forget("/in/c.txt"));  // not waiting: nothing changes
    EXPECT_FALSE(memory.forget("/in/b.txt"));
    EXPECT_TRUE(memory.waiting().empty());
}

}  // namespace
}  // namespace zlv::app
