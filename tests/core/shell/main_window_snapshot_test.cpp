/*
 * Turns status facts into a snapshot and then into layout input, and checks which cards, lines and
 * pills result.
 */
#include "core/shell/main_window_snapshot.h"

#include <gtest/gtest.h>

namespace zlv::shell {
namespace {

TEST(MainWindowSnapshot, CardsFromTheState) {
    MainWindowStatusFacts f;
    f.blockReasonCode = "z_report_required";
    f.advisoryReasons = {"z_report_required", "ej_full"};
    MainWindowLayoutInput in = layoutInputFromSnapshot(buildStatusSnapshot(f));
    EXPECT_TRUE(in.blockerCard);
    EXPECT_EQ(in.blockerLines, 1);
    EXPECT_EQ(in.advisoryCount, 1);  // the blocker is not repeated
    EXPECT_FALSE(in.jobsPill);
    EXPECT_TRUE(in.activityRow);

    // This blocker is not among the advisories, so both of them count, and it takes two lines.
    f.blockReasonCode = "log_folder_unavailable";
    f.unresolvedRecoveryCount = 1;
    in = layoutInputFromSnapshot(buildStatusSnapshot(f));
    EXPECT_EQ(in.blockerLines, 2);
    EXPECT_EQ(in.advisoryCount, 2);
    EXPECT_TRUE(in.jobsPill);

    f.armed = true;  // an armed bridge shows no blocker card
    f.unresolvedRecoveryCount = 0;
    // Stale claims alone keep the pill, now that the unresolved count is back to zero.
    f.staleClaimCount = 2;
    in = layoutInputFromSnapshot(buildStatusSnapshot(f));
    EXPECT_FALSE(in.blockerCard);
    EXPECT_EQ(in.blockerLines, 0);
    EXPECT_TRUE(in.jobsPill);
}

}  // namespace
}  // namespace zlv::shell
