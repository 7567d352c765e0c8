/*
 * Exercises the V1 frame code in both directions: requests are built and compared byte for byte,
 * and answers are parsed, split into data and status, and matched to a request by command and
 * sequence. A separate group covers the test that tells a reader when a growing buffer holds a
 * full answer, checking two fast forms against a slower reference. Hand-made answers come from a
 * small frame builder that adds a correct checksum, while damaged ones start from one known good
 * answer. Tests are independent, but a completion scanner keeps state between calls and so is
 * created anew for each buffer that grows.
 */
#include "device/datecs/v1_frame.h"

#include <gtest/gtest.h>

#include <random>

#include "core/config/app_config.h"
#include "device/datecs/hex_text.h"

namespace zlv::device::datecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A bad hex string is recorded as a failure but does not stop the test, because the fatal
// assertions of GoogleTest can only be used in functions that return void.
Bytes hex(const char* text) {
    const auto r = hexTextToBytes(text);
    EXPECT_TRUE(r.ok) << text << ": " << r.errorText;
    return r.bytes;
}

// The first argument is taken by value and extended, so the caller's frame stays intact for later
// use.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The status answer to command 74 from the worked example.
const char* const kStatusAnswer = "01 30 30 33 33 20 30 30 34 3A 04 80 80 80 80 80 80 88 80 05 30 35 3C 35 03";

// An answer frame around the given DATA/status middle, with a correct BCC.
Bytes answerFrame(const Bytes& middle, std::uint8_t seq = 0x20, std::uint16_t cmd = 74) {
    Bytes f = {0x01, 0x30, 0x30, 0x33, 0x33, seq};
    // Numbers travel as four digits, highest first, each being 0x30 plus a nibble. Command 74 is
    // 0x004A and becomes 30 30 34 3A.
    for (int shift = 12; shift >= 0; shift -= 4) f.push_back(static_cast<std::uint8_t>(0x30 + ((cmd >> shift) & 0xF)));
    f.insert(f.end(), middle.begin(), middle.end());
    f.push_back(0x05);
    // The sum runs from the first length digit through the 05 byte, so it has to be taken after 05
    // is appended and before its own digits are. The leading 01 is skipped.
    const std::uint16_t bcc = datecsV1Checksum(std::span<const std::uint8_t>(f).subspan(1));
    for (int shift = 12; shift >= 0; shift -= 4) f.push_back(static_cast<std::uint8_t>(0x30 + ((bcc >> shift) & 0xF)));
    f.push_back(0x03);
    return f;
}

TEST(DatecsV1Build, WorkedExampleByteForByteAndReport) {
    const auto b = buildDatecsV1Request(74, "", 0);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.message, "DATECS V1 wrapped request frame built");
    EXPECT_EQ(hexBytesText(b.frame.rawFrame), "01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 3F 03");
    // The length counts the bytes from its own digits through 05 and adds 0x20: 4 + 1 + 4 + 0 + 1
    // = 10, and 10 + 32 = 42. The same span summed as plain bytes gives the checksum 447, or
    // 0x01BF, sent as 30 31 3B 3F.
    EXPECT_EQ(b.frame.lengthValue, 42);
    EXPECT_EQ(b.frame.sequence, 0x20);
    EXPECT_EQ(b.frame.commandCode, 74u);
    EXPECT_EQ(formatDatecsV1BuildReport(b),
              "DATECS V1 wrapped frame build\n"
              "ok=yes\n"
              "message=DATECS V1 wrapped request frame built\n"
              "commandCode=74\n"
              "sequence=0x20\n"
              "lengthValue=42\n"
              "dataHex=\n"
              "rawFrameHex=01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 3F 03\n"
              "bccSum=447\n"
              "frameDescription=PRE=0x1, LEN=42, SEQ=0x20, CMD=74, DATA=, STAT=, raw=01 30 30 32 3A 20 30 30 34 3A "
              "05 30 31 3B 3F 03\n");
}

TEST(DatecsV1Build, SequenceMapping) {
    const struct {
        std::int32_t sequence;
        std::uint8_t seq;
    } cases[] = {
        {0, 0x20},   {1, 0x21},  {223, 0xFF},       {224, 0x20},
        {225, 0x21}, {-1, 0x20}, {INT32_MIN, 0x20}, {INT32_MAX, static_cast<std::uint8_t>(0x20 + INT32_MAX % 224)}};
    // The wire value is 0x20 plus the sequence modulo 224, so 223 reaches 0xFF and 224 starts
    // over. INT32_MAX leaves 127 and gives 0x9F. The negative inputs go to 0x20 here, unlike in
    // the short layout, where -1 wraps to the top value.
    for (const auto& c : cases) {
        const auto b = buildDatecsV1Request(74, "", c.sequence);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.frame.sequence, c.seq) << c.sequence;
        // Index 5 is the sequence byte: one start byte and four length digits come before it.
        EXPECT_EQ(b.frame.rawFrame[5], c.seq) << c.sequence;
    }
}

TEST(DatecsV1Build, CommandCodeRangeAndHighNibbles) {
    EXPECT_TRUE(buildDatecsV1Request(0, "", 0).ok);
    const auto top = buildDatecsV1Request(65535, "", 0);
    // The four command digits sit at indexes 6 to 9, right behind the sequence byte.
    ASSERT_TRUE(top.ok);
    // Nibbles 10..15 go out as 0x3A..0x3F, never as letters.
    EXPECT_EQ(hexBytesText(Bytes(top.frame.rawFrame.begin() + 6, top.frame.rawFrame.begin() + 10)), "3F 3F 3F 3F");
    // A refused command leaves no bytes behind, so a caller that overlooks ok has nothing to send.
    for (const std::int32_t bad : {65536, -1, INT32_MIN}) {
        const auto b = buildDatecsV1Request(bad, "", 0);
        EXPECT_FALSE(b.ok) << bad;
        EXPECT_EQ(b.message, "commandCode must be in range 0..65535");
        EXPECT_TRUE(b.frame.rawFrame.empty());
    }
}

TEST(DatecsV1Build, DataLimitCountsConvertedBytes) {
    const auto max = buildDatecsV1Request(49, std::string(496, 'a'), 0);
    ASSERT_TRUE(max.ok);
    // The frame adds 16 bytes around the data: 01, four length digits, sequence, four command
    // digits, 05, four checksum digits and 03. Together with 496 data bytes that makes 512.
    EXPECT_EQ(max.frame.rawFrame.size(), 512u);
    // 0x2A is the length of a request without data, so each data byte adds one: 496 + 42 = 538.
    EXPECT_EQ(max.frame.lengthValue, 496 + 0x2A);

    const auto over = buildDatecsV1Request(49, std::string(497, 'a'), 0);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, "DATA exceeds maximum 496 bytes for DATECS V1 request");
    EXPECT_TRUE(over.frame.rawFrame.empty());

    // 496 Cyrillic letters are 992 UTF-8 bytes but 496 register bytes.
    std::string cyrillic;
    for (int i = 0; i < 496; ++i) cyrillic += "\xD0\x96";  // Ж
    const auto wide = buildDatecsV1Request(49, cyrillic, 0);
    ASSERT_TRUE(wide.ok) << wide.message;
    EXPECT_EQ(wide.frame.data, Bytes(496, 0xC6));
    // One more letter makes 497 converted bytes and is refused, which shows that the limit is
    // applied to the register's encoding.
    EXPECT_FALSE(buildDatecsV1Request(49, cyrillic + "\xD0\x96", 0).ok);
    // The range checks run after conversion, command code first.
    EXPECT_EQ(buildDatecsV1Request(70000, std::string(600, 'a'), 0).message, "commandCode must be in range 0..65535");
}

TEST(DatecsV1Build, TextConversionFoldsRomanianAndSpeaks1251) {
    // Ș ș Ş ş Ț ț Ţ ţ Ă ă Â â Î î
    const std::string romanian =
        "\xC8\x98\xC8\x99\xC5\x9E\xC5\x9F\xC8\x9A\xC8\x9B\xC5\xA2\xC5\xA3\xC4\x82\xC4\x83\xC3\x82\xC3\xA2\xC3\x8E"
        "\xC3\xAE";
    // Cedilla and comma-below forms of the same letter give the same result, and case is kept.
    // Both A variants become A, so different Romanian words can end up as the same bytes.
    EXPECT_EQ(datecsTextToDeviceBytes(romanian),
              Bytes({'S', 's', 'S', 's', 'T', 't', 'T', 't', 'A', 'a', 'A', 'a', 'I', 'i'}));
    // "Хлеб 1.50\t" in Windows-1251.
    EXPECT_EQ(datecsTextToDeviceBytes("\xD0\xA5\xD0\xBB\xD0\xB5\xD0\xB1 1.50\t"),
              Bytes({0xD5, 0xEB, 0xE5, 0xE1, ' ', '1', '.', '5', '0', '\t'}));
    EXPECT_TRUE(datecsTextToDeviceBytes("").empty());
    // An emoji in an item name is one character the code page lacks: one "?"
    // in the command 49 data, the same bytes from both builds.
    EXPECT_EQ(datecsTextToDeviceBytes("Cola\xF0\x9F\x98\x80\t\xD0\xA5\t"),
              Bytes({'C', 'o', 'l', 'a', '?', '\t', 0xD5, '\t'}));
    // The letter a is itself a hex digit, so it needs its own literal or it would be read as part
    // of the \x98 escape.
    const auto b = buildDatecsV1Request(54,
                                        "\xC8\x98"
                                        "a",
                                        0);
    EXPECT_EQ(b.frame.data, Bytes({'S', 'a'}));
}

TEST(DatecsV1Build, Command48BytesStayOutOfTheReport) {
    const auto b = buildDatecsV1Request(48, "1\t0000\t1\t", 3);
    ASSERT_TRUE(b.ok);
    const std::string report = formatDatecsV1BuildReport(b);
    EXPECT_NE(report.find("dataHex=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_NE(report.find("rawFrameHex=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_NE(report.find("DATA=<redacted-cmd48-request>, STAT=, raw=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_EQ(report.find(hexBytesText(b.frame.data)), std::string::npos);
    // Four zeros in hex would show the password digits. The leading length digits look much the
    // same, so this also depends on the raw frame being hidden.
    EXPECT_EQ(report.find("30 30 30 30"), std::string::npos);
    // The checksum is hidden too: with the operator and till known, two
    // frames that differ only in a one-digit password differ only in it.
    EXPECT_NE(report.find("bccSum=<redacted-cmd48-request>\n"), std::string::npos);
    const auto other = buildDatecsV1Request(48, "1\t0001\t1\t", 3);
    // The frames differ in one password digit and so in their checksum. Comparing whole reports
    // catches a difference in any field.
    EXPECT_EQ(formatDatecsV1BuildReport(other), report);
    // An empty DATA has nothing to hide.
    const std::string empty = formatDatecsV1BuildReport(buildDatecsV1Request(48, "", 0));
    EXPECT_NE(empty.find("dataHex=\n"), std::string::npos);
    // The first search finds the field, while the second finds nothing when the value is printed
    // openly. The positions therefore differ only if the line is present and not redacted.
    EXPECT_NE(empty.find("bccSum="), empty.find("bccSum=<"));
}

TEST(DatecsV1Parse, WorkedAnswerDecodesAndCorrelates) {
    const auto p = parseDatecsV1Response(hex(kStatusAnswer));
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_TRUE(p.isWrappedFrame);
    EXPECT_EQ(p.message, "DATECS V1 wrapped response parsed");
    // The answer carries a separator 04 and eight status bytes on top of the ten fixed ones: 19 +
    // 32 = 51.
    EXPECT_EQ(p.frame.lengthValue, 51);
    EXPECT_EQ(p.frame.sequence, 0x20);
    EXPECT_EQ(p.frame.commandCode, 74u);
    EXPECT_TRUE(p.responseData.empty());
    EXPECT_EQ(hexBytesText(p.statusBytes), "80 80 80 80 80 80 88 80");
    EXPECT_EQ(p.frame.statusBytes, p.statusBytes);
    EXPECT_EQ(hexBytesText(p.frame.rawFrame), kStatusAnswer);
    EXPECT_TRUE(p.warnings.empty());

    // Correlation takes the sequence as it appears on the wire, 0x20, and not the number 0 that a
    // caller would hand to the build function.
    const auto c = correlateDatecsResponse(74, 0x20, p);
    EXPECT_TRUE(c.available);
    EXPECT_TRUE(c.matches);
    EXPECT_EQ(c.message, "DATECS response matches request CMD=74 SEQ=0x20");

    EXPECT_EQ(formatDatecsV1ParseReport(p),
              "DATECS V1 response parse\nok=yes\nmessage=DATECS V1 wrapped response parsed\nisWrappedFrame=yes\n"
              "isSingleByteControl=no\nisControlSequence=no\ncontrolName=\ncontrolByte=0x0\ncommandCode=74\n"
              "responseDataHex=\nstatusBytesHex=80 80 80 80 80 80 88 80\n"
              "frameDescription=PRE=0x1, LEN=51, SEQ=0x20, CMD=74, DATA=, STAT=80 80 80 80 80 80 88 80, raw=" +
                  std::string(kStatusAnswer) + "\n\nWarnings:\n- none\n");
}

// The rows differ in how far decoding gets, and that decides which fields survive. Stripped
// leading bytes are still listed after a short frame or a bad checksum digit, but not after bad
// length or command digits, so an empty list does not prove that nothing came first.
TEST(DatecsV1Parse, OneRowPerDecoderMessage) {
    const Bytes good = hex(kStatusAnswer);
    auto with = [&](std::size_t offset, std::uint8_t value) {
        Bytes b = good;
        b[offset] = value;
        return b;
    };
    // The wrapped flag is separate from ok: the checksum mismatch row is the one where a frame was
    // recognised and yet is not valid.
    struct Case {
        const char* name;
        Bytes input;
        bool ok;
        const char* message;
        const char* leading;  // expected leadingControlBytes
        bool wrapped;
    };
    // Indexes refer to the 25-byte good answer: length digits at 1 to 4, command digits at 6 to 9,
    // status at 11 to 18, 05 at 19 and checksum digits at 20 to 23. A lone 01 is reported as an
    // unknown control byte, although it could start a frame. In the 15-byte row 05 is at index 10,
    // but the byte sixth from the end is 3A, so the missing checksum digit is reported as a
    // missing PST.
    const Case cases[] = {
        {"empty", {}, false, "response is empty", "", false},
        {"single NAK", {0x15}, true, "single-byte control response: NAK", "", false},
        {"single SYN", {0x16}, true, "single-byte control response: SYN", "", false},
        {"single other", {0x01}, true, "single-byte control response: UNKNOWN_CONTROL", "", false},
        {"control run", {0x16, 0x16, 0x15}, true, "control sequence: 16 16 15", "16 16 15", false},
        {"no frame after controls",
         {0x16, 0x16, 0x41, 0x03},
         false,
         "no wrapped frame found after control bytes",
         "16 16",
         false},
        {"too short", hex("16 41 01 30 30 03"), false, "wrapped frame too short", "16 41", false},
        {"missing EOT", with(good.size() - 1, 0x04), false, "wrapped frame missing EOT", "", false},
        {"bad LEN", cat(hex("16 41"), with(2, 0x41)), false, "invalid LEN encoding", "", false},
        {"bad CMD", cat(hex("16"), with(9, 0x2F)), false, "invalid CMD encoding", "", false},
        {"missing PST", with(good.size() - 6, 0x06), false, "wrapped frame missing PST", "", false},
        {"15-byte candidate", hex("01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 03"), false, "wrapped frame missing PST",
         "", false},
        {"bad BCC encoding", cat(hex("16"), with(good.size() - 3, 0x2A)), false, "invalid BCC encoding", "16", false},
        {"BCC mismatch", with(18, 0x81), false, "wrapped frame BCC mismatch", "", true},
    };
    for (const auto& c : cases) {
        const auto p = parseDatecsV1Response(c.input);
        EXPECT_EQ(p.ok, c.ok) << c.name;
        EXPECT_EQ(p.message, c.message) << c.name;
        EXPECT_EQ(hexBytesText(p.leadingControlBytes), c.leading) << c.name;
        EXPECT_EQ(p.isWrappedFrame, c.wrapped) << c.name;
    }
}

TEST(DatecsV1Parse, ControlAnswersAndTheirReport) {
    const auto nak = parseDatecsV1Response(Bytes{0x15});
    EXPECT_TRUE(nak.isSingleByteControl);
    EXPECT_EQ(nak.controlByte, 0x15);
    EXPECT_EQ(nak.controlName, "NAK");

    const auto run = parseDatecsV1Response(Bytes{0x16, 0x16, 0x15});
    EXPECT_TRUE(run.isControlSequence);
    EXPECT_FALSE(run.isSingleByteControl);
    // For a run the reported control byte is the last one received, so two SYN bytes followed by
    // NAK read as NAK.
    EXPECT_EQ(run.controlByte, 0x15);
    EXPECT_EQ(run.controlName, "NAK");
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0], "Multiple control bytes received without wrapped frame.");
    // The report drops the frame fields when there is no frame and prints the leading bytes
    // instead.
    EXPECT_EQ(formatDatecsV1ParseReport(run),
              "DATECS V1 response parse\nok=yes\nmessage=control sequence: 16 16 15\nisWrappedFrame=no\n"
              "isSingleByteControl=no\nisControlSequence=yes\ncontrolName=NAK\ncontrolByte=0x15\n"
              "leadingControlHex=16 16 15\n\nWarnings:\n- Multiple control bytes received without wrapped frame.\n");
}

TEST(DatecsV1Parse, BccMismatchKeepsEveryField) {
    Bytes b = hex(kStatusAnswer);
    b[18] = 0x81;
    // Two SYN bytes are put in front to show that both warnings appear together, the stripping
    // first and the checksum second.
    const auto p = parseDatecsV1Response(cat(hex("16 16"), b));
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.isWrappedFrame);
    EXPECT_EQ(p.frame.commandCode, 74u);
    EXPECT_EQ(hexBytesText(p.statusBytes), "80 80 80 80 80 80 88 81");
    // The stored raw frame starts at 01, so the stripped bytes can be found only in the leading
    // list.
    EXPECT_EQ(p.frame.rawFrame, b);
    ASSERT_EQ(p.warnings.size(), 2u);
    EXPECT_EQ(p.warnings[0], "Leading control bytes stripped: 16 16");
    EXPECT_EQ(p.warnings[1], "BCC mismatch (raw status pending mapping)");
    EXPECT_EQ(correlateDatecsResponse(74, 0x20, p).message,
              "DATECS response correlation unavailable: response is not a valid wrapped frame");
    // Command and sequence were decoded and would match, but a frame that failed its checksum is
    // not used to confirm a request.
    EXPECT_FALSE(correlateDatecsResponse(74, 0x20, p).available);
}

TEST(DatecsV1Parse, LeadingSynAndGarbageAreStripped) {
    const Bytes good = hex(kStatusAnswer);
    const auto syn = parseDatecsV1Response(cat(hex("16 16"), good));
    EXPECT_TRUE(syn.ok);
    // Stripping does not alter the frame itself, so the result equals what a clean answer would
    // give.
    EXPECT_EQ(syn.frame.rawFrame, good);
    ASSERT_EQ(syn.warnings.size(), 1u);
    EXPECT_EQ(syn.warnings[0], "Leading control bytes stripped: 16 16");

    // Anything between the control run and the first 0x01 joins the list.
    const auto mixed = parseDatecsV1Response(cat(hex("15 16 41 03 FF"), good));
    EXPECT_TRUE(mixed.ok);
    EXPECT_EQ(hexBytesText(mixed.leadingControlBytes), "15 16 41 03 FF");
    EXPECT_NE(formatDatecsV1ParseReport(mixed).find("leadingControlHex=15 16 41 03 FF\n"), std::string::npos);
}

TEST(DatecsV1Parse, DataStatusSplit) {
    // DATA "0\t" then nine status bytes: only the first eight are kept.
    const auto nine = parseDatecsV1Response(answerFrame(hex("30 09 04 80 81 82 83 84 85 86 87 88")));
    ASSERT_TRUE(nine.ok);
    EXPECT_EQ(hexBytesText(nine.responseData), "30 09");
    EXPECT_EQ(hexBytesText(nine.statusBytes), "80 81 82 83 84 85 86 87");

    // No separator: the whole middle is DATA.
    const auto noSep = parseDatecsV1Response(answerFrame(hex("30 09 31")));
    ASSERT_TRUE(noSep.ok);
    EXPECT_EQ(hexBytesText(noSep.responseData), "30 09 31");
    // Without the separator an answer is still accepted, so a caller has to check the number of
    // status bytes before indexing into them.
    EXPECT_TRUE(noSep.statusBytes.empty());

    // Separator right before PST: empty status.
    const auto empty = parseDatecsV1Response(answerFrame(hex("30 04")));
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(hexBytesText(empty.responseData), "30");
    EXPECT_TRUE(empty.statusBytes.empty());

    // A LEN that disagrees with the real length is only reported.
    const auto longer = parseDatecsV1Response(answerFrame(hex("30 31 32 33 34 35 36 37 38 39 04 80")));
    EXPECT_TRUE(longer.ok);
    // The real length is 4 + 1 + 4 + 12 + 1 + 32 = 54, or 0x36, but the stored value is the 0x33
    // that was sent. The frame's extent comes from the bytes received, not from this field.
    EXPECT_EQ(longer.frame.lengthValue, 0x33);
}

TEST(DatecsV1Correlation, Messages) {
    const auto p = parseDatecsV1Response(answerFrame(hex("30 04 80 80 80 80 80 80 80 80"), 0x2B, 90));
    ASSERT_TRUE(p.ok);
    const auto match = correlateDatecsResponse(90, 0x2B, p);
    EXPECT_TRUE(match.matches);
    EXPECT_EQ(match.message, "DATECS response matches request CMD=90 SEQ=0x2B");

    const auto wrongSeq = correlateDatecsResponse(90, 0x2C, p);
    // A mismatch is still an available result: the two flags tell which half disagreed, and the
    // overall match needs both.
    EXPECT_TRUE(wrongSeq.available);
    EXPECT_TRUE(wrongSeq.commandMatches);
    EXPECT_FALSE(wrongSeq.sequenceMatches);
    EXPECT_FALSE(wrongSeq.matches);
    EXPECT_EQ(wrongSeq.message, "DATECS response correlation mismatch: expected CMD=90 SEQ=0x2C, got CMD=90 SEQ=0x2B");

    const auto wrongCmd = correlateDatecsResponse(74, 0xFF, p);
    EXPECT_FALSE(wrongCmd.commandMatches);
    EXPECT_EQ(wrongCmd.actualCommand, 90);
    EXPECT_EQ(wrongCmd.message, "DATECS response correlation mismatch: expected CMD=74 SEQ=0xFF, got CMD=90 SEQ=0x2B");

    const auto control = correlateDatecsResponse(74, 0x20, parseDatecsV1Response(Bytes{0x15}));
    EXPECT_FALSE(control.available);
    // With no frame to read, the actual sequence still shows 0x20, the same as the one expected.
    // Callers have to look at the available flag before they compare these fields.
    EXPECT_EQ(control.actualSequence, 0x20);
    EXPECT_EQ(control.actualCommand, 0);
}

// The three forms of the completion test, which must always agree.
bool allForms(const Bytes& b) {
    const bool reference = detail::isCompleteDatecsV1ResponseByRedecoding(b);
    EXPECT_EQ(isCompleteDatecsV1Response(b), reference) << hexBytesText(b);
    DatecsV1CompletionScanner scanner;
    EXPECT_EQ(scanner(b), reference) << hexBytesText(b);
    return reference;
}

TEST(DatecsV1Completion, Cases) {
    const Bytes good = hex(kStatusAnswer);
    Bytes badBcc = good;
    badBcc[18] = 0x81;
    Bytes badLen = good;
    badLen[2] = 0x41;
    struct Case {
        const char* name;
        Bytes input;
        bool complete;
    };
    // Complete means that reading can stop, not that the answer is good: a wrong checksum still
    // ends the wait, while bad length digits do not. A NAK ends it too, even after noise, unless a
    // 01 has already opened a frame, where 0x15 counts as content. Repeated SYN bytes never
    // complete anything, however many arrive.
    const Case cases[] = {
        {"nothing", {}, false},
        {"SYN only", Bytes(100, 0x16), false},
        {"NAK after SYN", {0x16, 0x15}, true},
        {"NAK after garbage", {0x41, 0x15}, true},
        {"NAK after SYN and garbage", {0x16, 0x41, 0x16, 0x15}, true},
        {"garbage only", {0x41, 0x03, 0x05}, false},
        {"full frame", good, true},
        {"frame after SYN", cat(hex("16 16"), good), true},
        {"frame with wrong BCC", badBcc, true},
        {"frame with bad LEN nibbles", badLen, false},
        {"frame missing its last byte", Bytes(good.begin(), good.end() - 1), false},
        {"NAK inside a frame is data", cat(hex("01 30 30 33 33 20 30 30 34 3A 15"), Bytes()), false},
        {"frame followed by trailing bytes", cat(good, hex("16 16")), true},
    };
    for (const auto& c : cases) EXPECT_EQ(allForms(c.input), c.complete) << c.name;
}

TEST(DatecsV1Completion, FrameArrivingInChunks) {
    const Bytes whole = cat(hex("16 16 16"), hex(kStatusAnswer));
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        // One scanner follows one growing buffer. It is given the whole buffer each time and not
        // just the new piece.
        DatecsV1CompletionScanner scanner;
        Bytes buffer;
        for (std::size_t i = 0; i < whole.size(); i += chunk) {
            const std::size_t end = std::min(whole.size(), i + chunk);
            buffer.insert(buffer.end(), whole.begin() + static_cast<std::ptrdiff_t>(i),
                          whole.begin() + static_cast<std::ptrdiff_t>(end));
            // The 28 bytes are 3 SYN and a 25-byte frame, and the answer must stay false until the
            // last of them has arrived.
            const bool expected = end == whole.size();
            EXPECT_EQ(isCompleteDatecsV1Response(buffer), expected) << chunk << " " << end;
            EXPECT_EQ(scanner(buffer), expected) << chunk << " " << end;
        }
    }
}

// Random buffers built from the bytes that matter to the test, fed whole and
// grown byte by byte: the fast forms give the reference's answers.
TEST(DatecsV1Completion, FastFormsMatchTheReferenceOnRandomInput) {
    // The seed is fixed and the numbers are reduced with a plain modulo. The standard defines this
    // generator's output exactly, so a failing buffer can be reproduced on another machine.
    std::mt19937 rng(20261221);
    // The set mixes the bytes that mark parts of a frame, the two control bytes, some valid digits
    // between 30 and 3F, and two values that are not digits.
    const std::uint8_t alphabet[] = {0x01, 0x03, 0x04, 0x05, 0x15, 0x16, 0x30, 0x33, 0x3A, 0x3F, 0x41, 0x80};
    const Bytes good = hex(kStatusAnswer);
    for (int round = 0; round < 3000; ++round) {
        Bytes b;
        // One round in three is pure noise, one a disturbed whole frame, and one a frame that may
        // also be cut short.
        const int kind = round % 3;
        if (kind == 0) {
            const std::size_t n = rng() % 48;
            for (std::size_t i = 0; i < n; ++i) b.push_back(alphabet[rng() % sizeof alphabet]);
        } else {
            // A real frame with a few bytes disturbed and noise around it.
            for (std::size_t i = rng() % 4; i > 0; --i)
                b.push_back(rng() % 2 ? 0x16 : alphabet[rng() % sizeof alphabet]);
            Bytes f = good;
            // Up to two bytes are overwritten. The same position may be hit twice, or get the
            // value it already had, so some frames stay valid.
            for (std::size_t i = rng() % 3; i > 0; --i) f[rng() % f.size()] = alphabet[rng() % sizeof alphabet];
            // The modulus is size plus one, so the cut can leave anything from no bytes to the
            // full 25.
            if (kind == 2) f.resize(rng() % (f.size() + 1));
            b = cat(b, f);
            // Noise after the frame checks the answers given once the buffer has grown past its
            // end.
            for (std::size_t i = rng() % 20; i > 0; --i) b.push_back(alphabet[rng() % sizeof alphabet]);
        }
        // The scanner lives as long as this buffer, so each step tests the state it carried over
        // from the previous byte.
        DatecsV1CompletionScanner scanner;
        Bytes grown;
        for (const std::uint8_t byte : b) {
            grown.push_back(byte);
            const bool reference = detail::isCompleteDatecsV1ResponseByRedecoding(grown);
            // A fatal assertion stops at the first disagreement and prints the shortest prefix
            // that shows it.
            ASSERT_EQ(scanner(grown), reference) << hexBytesText(grown);
            ASSERT_EQ(isCompleteDatecsV1Response(grown), reference) << hexBytesText(grown);
        }
    }
}

// The scanner remembers its progress between calls, so one object can serve several answers only
// if it notices that the buffer got shorter. Without that, the completed NAK would leak into the
// next exchange.
TEST(DatecsV1Completion, ScannerStartsAfreshOnAShorterBuffer) {
    DatecsV1CompletionScanner scanner;
    EXPECT_TRUE(scanner(Bytes{0x15}));
    EXPECT_FALSE(scanner(Bytes{}));
    EXPECT_FALSE(scanner(Bytes{0x16}));
    // Here the buffer grows from the single SYN before it, so the scanner continues instead of
    // starting over.
    EXPECT_TRUE(scanner(cat(Bytes{0x16}, hex(kStatusAnswer))));
}

TEST(DatecsV1Text, NamesAndVariants) {
    EXPECT_EQ(datecsControlByteName(0x15), "NAK");
    EXPECT_EQ(datecsControlByteName(0x16), "SYN");
    EXPECT_EQ(datecsControlByteName(0x06), "UNKNOWN_CONTROL");

    EXPECT_TRUE(isV1ProtocolVariant("V1"));
    EXPECT_TRUE(isV1ProtocolVariant("v1"));
    // Letter case is ignored but spaces are not trimmed, so a padded setting is not recognised as
    // V1.
    EXPECT_FALSE(isV1ProtocolVariant(" V1"));
    EXPECT_FALSE(isV1ProtocolVariant(""));
    // The name is accepted in short form, with an underscore, or run together, in any mix of case.
    for (const char* yes : {"simplified", "Experimental_Simplified", "EXPERIMENTALSIMPLIFIED", "sImPlIfIeD"}) {
        EXPECT_TRUE(isSimplifiedProtocolVariant(yes)) << yes;
    }
    // The hyphenated form and a trailing space are refused, and V1 must not count as simplified.
    for (const char* no : {"", "V1", "Simplified ", "Experimental-Simplified"}) {
        EXPECT_FALSE(isSimplifiedProtocolVariant(no)) << no;
    }
}

TEST(DatecsV1Build, PosCompatibleFront) {
    core::AppConfig config;
    // An empty setting selects the same mode as the explicit name, and the result reports the
    // resolved name.
    for (const char* mode : {"", "PosCompatible"}) {
        config.datecsFiscalFrameMode = mode;
        const auto f = buildPosCompatibleFiscalFrame(74, "", 0, config);
        EXPECT_TRUE(f.ok) << mode;
        EXPECT_EQ(f.frameMode, "PosCompatible");
        EXPECT_EQ(f.message, "POS-compatible V1 fiscal frame built");
        EXPECT_EQ(hexBytesText(f.build.frame.rawFrame), "01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 3F 03");
    }
    // Unlike the protocol variant, this setting is matched exactly, so a different case or a
    // leading space makes it unsupported. No frame is built then, and the message repeats the
    // setting as given.
    for (const char* mode : {"poscompatible", " PosCompatible", "Legacy"}) {
        config.datecsFiscalFrameMode = mode;
        const auto f = buildPosCompatibleFiscalFrame(74, "", 0, config);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.frameMode, "");
        EXPECT_EQ(f.message, std::string("unsupported datecsFiscalFrameMode: ") + mode);
        EXPECT_TRUE(f.build.frame.rawFrame.empty());
    }
    config.datecsFiscalFrameMode = "PosCompatible";
    const auto bad = buildPosCompatibleFiscalFrame(70000, "", 0, config);
    EXPECT_FALSE(bad.ok);
    // The mode was accepted before the build failed, so it is still reported, and the message
    // comes from the build step. An empty mode therefore points to the setting and a filled one to
    // the request.
    EXPECT_EQ(bad.frameMode, "PosCompatible");
    EXPECT_EQ(bad.message, "commandCode must be in range 0..65535");
}

}  // namespace
}  // namespace zlv::device::datecs
