/*
 * Pins a fixed clock to known instants and checks that timestamps and date stamps follow UTC
 * rather than the clock's local offset, and that job ids combine the clock's milliseconds with a
 * counter.
 */
#include "core/util/time_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zlv::core {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(TimeText, UtcTexts) {
    // A clock east of UTC whose local day is already the 15th.
    FixedClock clock(utcInstant(2026, 3, 14, 23, 26, 53, 58), hours(3));
    EXPECT_EQ(utcTimestampText(clock), "2026-03-14T23:26:53Z");
    EXPECT_EQ(utcTimestampMsText(clock), "2026-03-14T23:26:53.058Z");
    EXPECT_EQ(utcDateStamp(clock), "20260314");
}

TEST(TimeText, DateStampChangesAtUtcMidnightNotLocalMidnight) {
    // Local time is UTC-5: both instants are on the 14th locally.
    FixedClock clock(utcInstant(2026, 3, 14, 23, 59, 59, 999), hours(-5));
    const std::string before = utcDateStamp(clock);
    clock.advance(milliseconds(1));
    const std::string after = utcDateStamp(clock);
    EXPECT_EQ(before, "20260314");
    EXPECT_EQ(after, "20260315");
    EXPECT_EQ(clock.toLocal(clock.now()).day, 14);
}

TEST(TimeText, JobIdsCarryTheTimeAndAGrowingCounter) {
    FixedClock clock(utcInstant(2026, 3, 14, 8, 26, 53, 58));
    // 1773476813058 is 2026-03-14T08:26:53.058Z in Unix milliseconds, the instant set above.
    const std::string prefix = "job-" + std::to_string(1773476813058LL) + "-";
    std::set<std::string> ids;
    // Starting at 0 makes the loop also demand that the first counter value is positive.
    long long last = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string id = makeJobId(clock);
        // Must stop the test on failure, because the next line cuts off the prefix and parses the
        // rest as a number.
        ASSERT_EQ(id.rfind(prefix, 0), 0u) << id;
        const long long seq = std::stoll(id.substr(prefix.size()));
        EXPECT_GT(seq, last);
        last = seq;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 5u);
}

}  // namespace
}  // namespace zlv::core
