/*
 * Builds frames in the short DATECS layout, parses them back, and compares bytes, messages and
 * text reports with fixed values. Build and parse both return a result with an ok flag, a message
 * and a frame, and on failure the frame stays empty. The raw bytes of a build are fed straight to
 * the parser, so the two sides check each other as well as the literals. The last tests put this
 * layout next to the V1 one and make sure that command 48 data stays out of the printed text.
 */
#include "device/datecs/simplified_frame.h"

#include <gtest/gtest.h>

#include "device/datecs/hex_text.h"

namespace zlv::device::datecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DatecsSimplified, WorkedExampleAndSequenceMapping) {
    const auto b = buildDatecsFrameFromBytes(74, {}, 0);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.message, "DATECS command frame built");
    // The bytes are start 01, length, sequence, command, data (none here), end 05 and checksum.
    // The length is 3 plus the data size, and the checksum is the XOR from the length through the
    // end byte: 03 ^ 20 ^ 4A ^ 05 = 6C.
    EXPECT_EQ(hexBytesText(b.frame.rawFrame), "01 03 20 4A 05 6C");
    EXPECT_EQ(describeDatecsFrame(b.frame), "commandCode=74, sequence=0x20, payloadBytes=0, rawBytes=6");

    const struct {
        std::int32_t sequence;
        std::uint8_t seq;
    } cases[] = {{1, 0x21}, {95, 0x7F}, {96, 0x20}, {-1, 0x7F}, {-96, 0x20}, {-97, 0x7F}, {INT32_MIN, 0x20 + 64}};
    // The wire value is 0x20 plus the sequence modulo 96, with negative numbers wrapped upwards:
    // -97 leaves remainder -1, which becomes 95 and gives 0x7F. INT32_MIN leaves -32, which
    // becomes 64, so its magnitude is never needed.
    for (const auto& c : cases) {
        EXPECT_EQ(buildDatecsFrameFromBytes(74, {}, c.sequence).frame.sequence, c.seq) << c.sequence;
    }
}

TEST(DatecsSimplified, CommandCodeRange) {
    EXPECT_TRUE(buildDatecsFrameFromBytes(255, {}, 0).ok);
    EXPECT_TRUE(buildDatecsFrameFromBytes(0, {}, 0).ok);
    // The values just outside the one-byte range are refused, not cut down to eight bits, where
    // 256 would have turned into command 0.
    for (const std::int32_t bad : {256, -1}) {
        const auto b = buildDatecsFrameFromText(bad, "", 0);
        EXPECT_FALSE(b.ok) << bad;
        EXPECT_EQ(b.message, "commandCode must be in range 0..255");
        EXPECT_TRUE(b.frame.rawFrame.empty());
    }
}

TEST(DatecsSimplified, RoundTripAndTextConversion) {
    // "Хлеб\t" with a Romanian letter folded.
    const auto b = buildDatecsFrameFromText(54, "\xD0\xA5\xD0\xBB\xD0\xB5\xD0\xB1 \xC8\x9B\t", 5);
    ASSERT_TRUE(b.ok);
    // Eleven characters' worth of UTF-8 is not what goes out: each Cyrillic letter becomes one
    // Windows-1251 byte, the Romanian letter becomes a plain t, and the tab passes through.
    EXPECT_EQ(b.frame.data, Bytes({0xD5, 0xEB, 0xE5, 0xE1, ' ', 't', '\t'}));
    const auto p = parseDatecsFrame(b.frame.rawFrame);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.message, "DATECS frame parsed");
    EXPECT_EQ(p.frame.sequence, 0x25);
    EXPECT_EQ(p.frame.commandCode, 54);
    EXPECT_EQ(p.frame.data, b.frame.data);
    EXPECT_EQ(p.frame.rawFrame, b.frame.rawFrame);
    // The parser treats the first data byte as status and the rest as payload, whatever the bytes
    // mean. Parsing a request therefore reports its first letter, 0xD5, as status.
    EXPECT_EQ(p.statusBytes, Bytes({0xD5}));
    EXPECT_EQ(p.responsePayload, Bytes(b.frame.data.begin() + 1, b.frame.data.end()));

    const auto one = parseDatecsFrame(buildDatecsFrameFromBytes(74, Bytes{0x80}, 0).frame.rawFrame);
    EXPECT_EQ(one.statusBytes, Bytes({0x80}));
    EXPECT_TRUE(one.responsePayload.empty());
}

TEST(DatecsSimplified, ParseFailures) {
    const Bytes good = buildDatecsFrameFromBytes(74, Bytes{0x41, 0x42}, 0).frame.rawFrame;
    // Each call patches a fresh copy, so no case inherits damage from an earlier one.
    auto with = [&](std::size_t i, std::uint8_t v) {
        Bytes b = good;
        b[i] = v;
        return b;
    };
    // ETX replaced and the BCC made to fit, so the ETX check is reached.
    Bytes badEtx = with(good.size() - 2, 0x06);
    // XOR lets the checksum be corrected without a full recount: taking out 05 and putting in 06
    // changes it by 03, from 69 to 6A.
    badEtx.back() ^= 0x05 ^ 0x06;
    const struct {
        const char* name;
        Bytes input;
        const char* message;
    } cases[] = {
        {"empty", {}, "frame too short"},
        {"NAK", {0x15}, "frame too short"},
        {"five bytes", Bytes(good.begin(), good.begin() + 5), "frame too short"},
        {"STX", with(0, 0x02), "invalid STX byte"},
        {"length", with(1, 0x06), "frame length mismatch"},
        {"BCC", with(good.size() - 1, 0x00), "BCC/LRC checksum mismatch"},
        {"ETX before BCC fix", with(good.size() - 2, 0x06), "BCC/LRC checksum mismatch"},
        {"ETX", badEtx, "invalid ETX byte"},
    };
    // The messages also fix the order of checks: size, start byte, length, checksum, end byte. A
    // wrong length breaks the checksum too but is reported as a length error, and a wrong end byte
    // shows up only once the checksum fits.
    for (const auto& c : cases) {
        const auto p = parseDatecsFrame(c.input);
        EXPECT_FALSE(p.ok) << c.name;
        EXPECT_EQ(p.message, c.message) << c.name;
        EXPECT_TRUE(p.frame.rawFrame.empty()) << c.name;
        EXPECT_EQ(p.frame.commandCode, 0) << c.name;
    }
    // Any byte between LEN and ETX changed breaks the checksum.
    for (std::size_t i = 2; i + 2 < good.size(); ++i) {
        // Flipping a single bit in one byte flips the same bit of the XOR, so the change cannot
        // cancel out.
        EXPECT_EQ(parseDatecsFrame(with(i, good[i] ^ 0x10)).message, "BCC/LRC checksum mismatch") << i;
    }
}

TEST(DatecsSimplified, LengthByteWrapsAt253DataBytes) {
    const auto b = buildDatecsFrameFromBytes(42, Bytes(253, 'x'), 0);
    ASSERT_TRUE(b.ok);
    // 3 + 253 = 256 does not fit in one byte and is stored as 0. The build still succeeds with 259
    // bytes, but the parser then rejects its own side's frame.
    EXPECT_EQ(b.frame.rawFrame[1], 0x00);
    EXPECT_EQ(b.frame.rawFrame.size(), 259u);
    EXPECT_EQ(parseDatecsFrame(b.frame.rawFrame).message, "frame length mismatch");
}

TEST(DatecsSimplified, Reports) {
    EXPECT_EQ(formatDatecsFrameBuildReport(buildDatecsFrameFromText(74, "", 0)),
              "ok=yes\nmessage=DATECS command frame built\ncommandCode=74\nsequence=0x20\npayloadHex=\n"
              "rawFrameHex=01 03 20 4A 05 6C\nprintablePreview=.. J.l\n"
              "description=commandCode=74, sequence=0x20, payloadBytes=0, rawBytes=6\n");
    const auto parsed = parseDatecsFrame(buildDatecsFrameFromBytes(74, Bytes{0x80, 0x41}, 0).frame.rawFrame);
    EXPECT_EQ(formatDatecsFrameParseReport(parsed),
              "ok=yes\nmessage=DATECS frame parsed\ncommandCode=74\nsequence=0x20\npayloadHex=80 41\n"
              "statusBytesHex=80\nresponsePayloadHex=41\nrawFrameHex=01 05 20 4A 80 41 05 AB\n"
              "printablePreview=.. J.A..\ndescription=commandCode=74, sequence=0x20, payloadBytes=2, rawBytes=8\n");
    // A failed parse is still printable: the report shows the default frame, with zeros and empty
    // hex fields, and leaves no field out.
    EXPECT_EQ(formatDatecsFrameParseReport(parseDatecsFrame(Bytes{0x15})),
              "ok=no\nmessage=frame too short\ncommandCode=0\nsequence=0x0\npayloadHex=\nstatusBytesHex=\n"
              "responsePayloadHex=\nrawFrameHex=\nprintablePreview=\n"
              "description=commandCode=0, sequence=0x0, payloadBytes=0, rawBytes=0\n");
}

TEST(DatecsSimplified, Command48NeverShowsItsBytes) {
    const std::string secret = "1\t4321\t1\t";
    const std::string report = formatDatecsFrameBuildReport(buildDatecsFrameFromText(48, secret, 0));
    EXPECT_NE(report.find("payloadHex=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_NE(report.find("rawFrameHex=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_NE(report.find("printablePreview=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_EQ(report.find("4321"), std::string::npos);
    // The hex form of the digits is searched for as well, since hiding only the text would still
    // let the password be read from a byte dump.
    EXPECT_EQ(report.find("34 33 32 31"), std::string::npos);

    // With no data the payload line is simply empty, while the raw frame is redacted by command
    // code alone.
    const std::string empty = formatDatecsFrameBuildReport(buildDatecsFrameFromText(48, "", 0));
    EXPECT_NE(empty.find("payloadHex=\n"), std::string::npos);
    EXPECT_NE(empty.find("rawFrameHex=<redacted-cmd48-request>\n"), std::string::npos);
}

TEST(DatecsProtocolComparison, BothFramingsWithSequence0x20) {
    EXPECT_EQ(formatDatecsProtocolComparison(74, ""),
              "DATECS protocol comparison\ncommandCode=74\nsequence=0x20\ndataText=\ndataHex=\n\n"
              "ExperimentalSimplified (deprecated, not documented):\nok=yes\nmessage=DATECS command frame built\n"
              "rawFrameHex=01 03 20 4A 05 6C\n"
              "note=Used for early COM smoke tests; real device returned SYN/NAK.\n\n"
              "V1 (documented wrapped frame):\nok=yes\nmessage=DATECS V1 wrapped request frame built\n"
              "rawFrameHex=01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 3F 03\nbccSum=447\n"
              "note=DATECS v1 wrapped frame should be used for real DATECS communication.\n");

    // A code only V1 can carry.
    const std::string wide = formatDatecsProtocolComparison(300, "X");
    EXPECT_NE(wide.find("dataText=X\ndataHex=58\n"), std::string::npos);
    EXPECT_NE(wide.find("ok=no\nmessage=commandCode must be in range 0..255\nrawFrameHex=\n"), std::string::npos);
    EXPECT_NE(wide.find("V1 (documented wrapped frame):\nok=yes\n"), std::string::npos);
}

TEST(DatecsProtocolComparison, Command48IsRedacted) {
    const std::string report = formatDatecsProtocolComparison(48, "1\t4321\t1\t");
    EXPECT_NE(report.find("dataText=1\t****\t1\t\n"), std::string::npos);
    EXPECT_NE(report.find("dataHex=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_EQ(report.find("rawFrameHex=01"), std::string::npos);
    EXPECT_EQ(report.find("4321"), std::string::npos);
    EXPECT_EQ(report.find("34 33 32 31"), std::string::npos);
    // Nothing in the report tells this password from another one of its length.
    EXPECT_NE(report.find("bccSum=<redacted-cmd48-request>\n"), std::string::npos);
    // The two passwords differ by 1 in the last digit, which would move the V1 byte sum by exactly
    // 1. Equal reports show that neither the sum nor any other field gives that away.
    const std::string other = formatDatecsProtocolComparison(48, "1\t4322\t1\t");
    EXPECT_EQ(other, report);
}

}  // namespace
}  // namespace zlv::device::datecs
