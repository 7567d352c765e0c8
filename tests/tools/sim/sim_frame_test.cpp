// The simulator's frame code against the worked examples of the wire format
// and the tests' own builder.
#include <gtest/gtest.h>

#include "tests/tools/sim/sim_test_util.h"
#include "tools/sim/sim_frame.h"

using namespace zlv::sim;
using simtest::bytes;

TEST(SimFrame, MatchesTheWorkedExamples) {
    // Command 74, no data, sequence 0 (SEQ 0x20).
    const std::string status74 =
        bytes({0x01, 0x30, 0x30, 0x32, 0x3A, 0x20, 0x30, 0x30, 0x34, 0x3A, 0x05, 0x30, 0x31, 0x3B, 0x3F, 0x03});
    // LEN counts the 10 bytes from itself through 0x05, plus 0x20: 42, or 0x002A, written 30 30 32
    // 3A. The checksum is the sum of the same 10 bytes, 0x01BF.
    EXPECT_EQ(encodeRequestFrame(0x20, 74, ""), status74);
    EXPECT_EQ(simtest::request(0x20, 74, ""), status74);

    // The 25-byte answer to it, BCC 0x05C5.
    const std::string answer = bytes({0x01, 0x30, 0x30, 0x33, 0x33, 0x20, 0x30, 0x30, 0x34, 0x3A, 0x04, 0x80, 0x80,
                                      0x80, 0x80, 0x80, 0x80, 0x88, 0x80, 0x05, 0x30, 0x35, 0x3C, 0x35, 0x03});
    const StatusBytes st = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x88, 0x80};
    EXPECT_EQ(encodeAnswerFrame(0x20, 74, "", st), answer);
    const auto r = simtest::parse(answer);
    EXPECT_TRUE(r.frame);
    EXPECT_TRUE(r.bccOk);
    // 19 bytes from LEN through 0x05 plus 0x20 make 51; the opening 0x01, four checksum digits and
    // the closing 0x03 are not counted.
    EXPECT_EQ(r.len, 51u);

    // A wrong checksum is off by the delta asked for, nothing else.
    const std::string bad = encodeAnswerFrame(0x20, 74, "", st, 1);
    // The first 20 bytes run through the 0x05 before the checksum, so the status bytes must be
    // untouched.
    EXPECT_EQ(bad.substr(0, 20), answer.substr(0, 20));
    EXPECT_FALSE(simtest::parse(bad).bccOk);

    // Nibbles 10..15 are 0x3A..0x3F, never letters.
    const std::string big = encodeRequestFrame(0xFF, 0xABCD, "");
    // CMD starts at offset 6, after 0x01, four LEN digits and SEQ.
    EXPECT_EQ(big.substr(6, 4), "\x3A\x3B\x3C\x3D");
}

TEST(SimFrame, ReaderCutsFramesAndRefusesBadOnes) {
    const std::string good = simtest::request(0x21, 48, "1\t9517\t1\t");
    std::string badBcc = good;
    // The byte before the closing 0x03 is the last checksum digit. It goes from 0x32 to 0x33,
    // still a valid digit, so the frame claims 0x0303 for bytes that sum to 0x0302.
    badBcc[badBcc.size() - 2] = static_cast<char>(badBcc[badBcc.size() - 2] + 1);
    std::string badLen = good;
    // Digits run from 0x30 to 0x3F; 0x41 lies outside, as does the 0x40 put into CMD below.
    badLen[2] = 0x41;
    std::string noPst = simtest::request(0x22, 74, "");
    // Without data the 0x05 sits at offset 10. Changing it, or a LEN or CMD digit, also upsets the
    // checksum, so the reasons expected below show that the form is judged before the sum.
    noPst[10] = 0x06;
    std::string noEot = simtest::request(0x22, 74, "");
    noEot.back() = 0x02;
    std::string badCmd = simtest::request(0x22, 74, "");
    badCmd[7] = 0x40;

    struct Case {
        const char* name;
        std::string input;
        std::vector<ReaderEvent::Kind> kinds;
        std::string reason;  // of the bad frame
    };
    const std::vector<Case> cases = {
        {"good", good, {ReaderEvent::Kind::Frame}, ""},
        {"garbage first", "xyz" + good, {ReaderEvent::Kind::Garbage, ReaderEvent::Kind::Frame}, ""},
        {"two frames", good + good, {ReaderEvent::Kind::Frame, ReaderEvent::Kind::Frame}, ""},
        {"bad bcc", badBcc, {ReaderEvent::Kind::BadFrame}, "BCC mismatch"},
        {"bad len", badLen, {ReaderEvent::Kind::BadFrame}, "invalid LEN"},
        {"no pst", noPst, {ReaderEvent::Kind::BadFrame}, "missing PST"},
        {"no eot", noEot, {ReaderEvent::Kind::BadFrame}, "missing EOT"},
        {"bad cmd", badCmd, {ReaderEvent::Kind::BadFrame}, "invalid CMD"},
        {"half a frame", good.substr(0, 9), {}, ""},
    };
    for (const auto& c : cases) {
        // A fresh reader per case, since half a frame stays buffered in the one that read it.
        RequestReader reader;
        const auto events = reader.feed(c.input);
        // The loop indexes c.kinds by event, so differing sizes must end the test here.
        ASSERT_EQ(events.size(), c.kinds.size()) << c.name;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.kinds[i]) << c.name;
            if (events[i].kind == ReaderEvent::Kind::BadFrame) {
                EXPECT_EQ(events[i].reason, c.reason) << c.name;
            }
            if (events[i].kind == ReaderEvent::Kind::Frame) {
                EXPECT_EQ(events[i].frame.seq, 0x21) << c.name;
                EXPECT_EQ(events[i].frame.cmd, 48) << c.name;
                EXPECT_EQ(events[i].frame.data, "1\t9517\t1\t") << c.name;
            }
        }
    }
}

TEST(SimFrame, ReaderJoinsAFrameSplitAcrossReads) {
    const std::string good = simtest::request(0x30, 49, "Milk\t2\t1.20\t2.5\t\t\t3\tkg\t");
    RequestReader reader;
    std::vector<ReaderEvent> all;
    for (char c : good) {
        // Fed one byte at a time, the reader must carry its state from call to call and still
        // report a single frame.
        for (auto& e : reader.feed(std::string(1, c))) all.push_back(e);
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, ReaderEvent::Kind::Frame);
    EXPECT_FALSE(reader.pending());

    reader.feed(good.substr(0, 12));
    EXPECT_TRUE(reader.pending());
    // The 12 bytes end two bytes into the data; dropStale() hands them back and leaves nothing
    // pending.
    EXPECT_EQ(reader.dropStale(), good.substr(0, 12));
    EXPECT_FALSE(reader.pending());
}
