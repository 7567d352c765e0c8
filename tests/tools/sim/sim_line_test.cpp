// The simulator's line speed: bytes come through no faster than the baud
// rate, back to back when written faster than the line carries them.

#include <gtest/gtest.h>

#include "tools/sim/sim_line.h"

namespace zlv::sim {
namespace {

TEST(PacedLine, BytesComeThroughAtTheBaudRate) {
    PacedLine line(115200);
    EXPECT_NEAR(line.byteMicros(), 86.8, 0.05);
    line.push(std::string(100, 'a'), 1000);
    EXPECT_EQ(line.take(1000), "");
    EXPECT_EQ(line.take(1000 + 87).size(), 1u);
    std::int64_t throughUs = -1;
    EXPECT_EQ(line.take(1000 + 4340, &throughUs).size(), 48u) << "50 bytes after half the line time";
    EXPECT_EQ(throughUs, 1000 + 4253) << "the 49th byte was through at 4253.5 us, not when taken";
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.take(1000 + 9000, &throughUs).size(), 51u);
    EXPECT_EQ(throughUs, 1000 + 8680);
    EXPECT_TRUE(line.empty());
}

TEST(PacedLine, WritesFasterThanTheLineQueueBackToBack) {
    PacedLine line(9600);  // 1041.7 us a byte
    line.push("ab", 0);
    line.push("cd", 100);  // the line is still busy with "ab"
    EXPECT_EQ(line.take(2084), "ab");
    EXPECT_EQ(line.take(3100), "") << "c starts when b is through, at 2083 us";
    EXPECT_EQ(line.take(3126), "c");
    EXPECT_EQ(line.nextDueUs(), 4167);
    EXPECT_EQ(line.take(4167), "d");
    // Once the line is idle a new write starts at its own time.
    line.push("e", 100000);
    EXPECT_EQ(line.take(100500), "");
    EXPECT_EQ(line.take(101042), "e");
}

TEST(PacedLine, WithoutABaudRateEverythingPassesAtOnce) {
    PacedLine line;
    EXPECT_FALSE(line.paced());
    line.push("abc", 5);
    EXPECT_EQ(line.take(5), "abc");
}

}  // namespace
}  // namespace zlv::sim
