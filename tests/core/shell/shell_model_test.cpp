/*
 * Checks that a fresh model takes today's job counters from the application log, and that a block
 * reason makes the main window's layout taller only while the bridge is not armed.
 */
#include "core/shell/shell_model.h"

#include <gtest/gtest.h>

#include "core/util/path.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/support/test_support.h"

namespace zlv::shell {
namespace {

TEST(ShellModel, StartupCountersAndRelayout) {
    test::FakeEffects fx;
    // Fixed to the day of the record written below, since only the current day's jobs are counted.
    fx.fixedClock.set(core::utcInstant(2026, 9, 30, 12, 0));
    ShellModel model(fx, "en");

    zlv::test::TempDir dir;
    const auto log = dir.path() / "zelvane_app.log";
    zlv::test::writeFileBytes(log,
                              "---\nlogKind=NormalJobSummary\norigin=folder-bridge\nfinalStatus=Cancelled\n"
                              "timestampUtcMs=2026-09-30T08:00:00.000Z\n");
    model.loadTodaysJobSummary(core::pathToUtf8(log));
    EXPECT_EQ(model.status.jobsFinished, 1);
    // A cancelled job counts in both totals.
    EXPECT_EQ(model.status.jobsCancelled, 1);

    const float plain = model.relayout(560);
    model.blockReasonCode = "input_folder_unavailable";
    // The blocker card adds 54 to the height at an unchanged width.
    EXPECT_EQ(model.relayout(560), plain + 54);
    model.status.armed = true;  // armed: no blocker card
    EXPECT_EQ(model.relayout(560), plain);
}

}  // namespace
}  // namespace zlv::shell
