// After a receipt state left unread the claims wait as a connection retry
// does, and the notice comes once per job until a read succeeds.

#include <gtest/gtest.h>

#include <chrono>

#include "core/bridge/unread_state_retry.h"

namespace zlv::app {
namespace {

using std::chrono::seconds;

TEST(UnreadStateRetry, WaitsGrowWithUnreadReadsAndAReadEndsThem) {
    UnreadStateRetry retry;
    const UnreadStateRetry::SteadyTime t0{};
    EXPECT_FALSE(retry.claimWaits(t0));

    EXPECT_TRUE(retry.unread("a.txt", t0));  // announced
    EXPECT_TRUE(retry.claimWaits(t0 + seconds(4)));
    EXPECT_FALSE(retry.claimWaits(t0 + seconds(5)));

    const auto t1 = t0 + seconds(5);
    EXPECT_FALSE(retry.unread("a.txt", t1));  // the same job: said once
    EXPECT_TRUE(retry.claimWaits(t1 + seconds(14)));
    EXPECT_FALSE(retry.claimWaits(t1 + seconds(15)));

    const auto t2 = t1 + seconds(15);
    EXPECT_TRUE(retry.unread("b.txt", t2));  // another job is announced
    EXPECT_TRUE(retry.claimWaits(t2 + seconds(29)));

    retry.readSucceeded();
    EXPECT_FALSE(retry.claimWaits(t2));
    EXPECT_TRUE(retry.unread("b.txt", t2));           // announced again after a good read
    EXPECT_FALSE(retry.claimWaits(t2 + seconds(5)));  // and the waits start over
}

}  // namespace
}  // namespace zlv::app
