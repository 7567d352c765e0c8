/*
 * Runs the command-line tools that interpret DATECS answers and prepare test sessions, and pins
 * their exit codes and output text. A test passes an argument list to run and inspects the
 * returned code, out and err. The decoding tests take their input straight from the command line,
 * while the config, readiness and session tests work on files in a TempDir of their own. In those,
 * order matters, because later calls depend on files that earlier calls wrote or had to leave
 * unwritten. For the status and response decoders, 1 marks input that was read but gave a bad or
 * undecided result, and 10 marks input that could not be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "tests/app/tool_run.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using zlv::test::run;
using zlv::test::ToolRun;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Tool arguments and expected output are plain strings, so paths are turned into UTF-8 here
// instead of through path::string(), whose encoding depends on the platform.
std::string p(const fs::path& path) { return zlv::core::pathToUtf8(path); }

TEST(DatecsAnswerTools, DecodeStatusReportsAndExitCodes) {
    // With the top bit masked off, 0x80 is zero, so no status bit is set in any of the eight
    // bytes. That pattern is reported as a register that is not fiscalised, and it still exits
    // with 0.
    const ToolRun unfiscalised = run({"--datecs-decode-status", "80 80 80 80 80 80 80 80"});
    EXPECT_EQ(unfiscalised.code, 0);
    EXPECT_TRUE(unfiscalised.out.starts_with("DATECS status bytes decode\nok=yes\nmessage=Device is not fiscalized\n"));
    EXPECT_TRUE(has(unfiscalised.out, "statusDecodeKnownState=NotFiscalized\n"));
    EXPECT_TRUE(has(unfiscalised.out, "blockingMessageRu=Кассовый аппарат не фискализирован"));
    EXPECT_TRUE(has(unfiscalised.out, "blockingMessageRo=Aparatul nu este fiscalizat"));
    EXPECT_TRUE(has(unfiscalised.out, "blockingMessageEn=The register is not fiscalized"));
    EXPECT_TRUE(unfiscalised.out.ends_with(
        "\nDEVICE NOT FISCALIZED\nService documents only; this is not a Z-report demand.\n"));
    EXPECT_EQ(unfiscalised.err, "");

    // 0xC0 without its top bit is 0x40, the value shown as normalizedBits. A Blocking state also
    // exits with 0, so a caller has to read the severity in the report and not judge by the exit
    // code.
    const ToolRun cover = run({"--datecs-decode-status", "C0 80 80 80 80 88 80 80"});
    EXPECT_EQ(cover.code, 0);
    EXPECT_TRUE(has(cover.out,
                    "- byteIndex=0 rawByte=0xc0 normalizedBits=0x40 code=COVER_OPEN severity=Blocking "
                    "mappingConfirmed=yes\n  messageEn=cover is open\n"));

    // Byte 3 is 0x81, which leaves bit 0x01 after masking. That bit has no confirmed mapping, so
    // it is reported under a RAW_PENDING code ending in the byte index, and the exit code becomes
    // 1.
    const ToolRun unknownBits = run({"--datecs-decode-status", "80 80 80 81 80 88 80 80"});
    EXPECT_EQ(unknownBits.code, 1);
    EXPECT_TRUE(has(unknownBits.out, "code=RAW_PENDING_3 severity=Warning mappingConfirmed=no\n"));
    EXPECT_TRUE(has(unknownBits.out, "statusDecodeKnownState=UnknownNonZeroStatus\n"));

    // Both bytes are valid hex, but two bytes are not a full status block, so this counts as
    // unusable input (10) and not as an unknown state (1).
    const ToolRun shortStatus = run({"--datecs-decode-status", "80 80"});
    EXPECT_EQ(shortStatus.code, 10);
    EXPECT_TRUE(has(shortStatus.out, "- Invalid status byte count: 2\n"));

    // A lone digit is not a byte. This tool puts the complaint in its report on stdout, whereas
    // the response decoder sends hex errors to stderr.
    const ToolRun badHex = run({"--datecs-decode-status", "8"});
    EXPECT_EQ(badHex.code, 10);
    EXPECT_TRUE(has(badHex.out, "ok=no\nmessage=invalid hex token: 8\n"));
}

TEST(DatecsAnswerTools, DecodeResponseExitCodes) {
    struct Case {
        const char* hex;
        int code;
        const char* inOut;
    };
    // A wrapped frame runs from 01 to 03, with eight status bytes between 04 and 05 and a
    // four-digit checksum before 03. Each checksum digit is sent as 0x30 plus its value. In the
    // first frame the bytes after 01, up to and including 05, add up to 0x05C5, sent as 30 35 3C
    // 35. The second frame raises status byte 5 from 80 to 88, so the sum becomes 0x05CD and the
    // last digit 3D. Any edit to a sample needs its checksum worked out again.
    const Case cases[] = {
        {"01 30 30 33 33 20 30 30 34 3A 04 80 80 80 80 80 80 88 80 05 30 35 3C 35 03", 0,
         "parseOk=yes\nresponseDataHex=\nstatusBytesHex=80 80 80 80 80 80 88 80\n"},
        {"01 30 30 33 33 20 30 30 34 3A 04 80 80 80 80 80 88 88 80 05 30 35 3C 3D 03", 1, "RAW_PENDING_6"},
        {"15", 1, "- single-byte control response: NAK\n"},
        {"01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 3F 03", 10, "- No status bytes in parsed response\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const ToolRun r = run({"--datecs-decode-response", c.hex});
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.out.starts_with("DATECS V1 response parse"));
        // The status section follows the parse section even for a lone NAK or a frame without
        // status bytes, so its heading is expected in every case.
        EXPECT_TRUE(has(r.out, "\n\nDATECS status report\nok="));
        EXPECT_TRUE(has(r.out, c.inOut));
        EXPECT_EQ(r.err, "");
    }
    // Hex that cannot be read ends the run before either section is printed, which is why stdout
    // must be empty here.
    const ToolRun bad = run({"--datecs-decode-response", "0g"});
    EXPECT_EQ(bad.code, 10);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "Hex parse error: invalid hex character in token: 0g\n");
}

TEST(DatecsAnswerTools, ParseClockDataAndSmokePlan) {
    // The bytes are the ASCII text 15-01-25 10:20:30. The day comes first and the year has two
    // digits, hence 2025-01-15.
    const ToolRun hex = run({"--datecs-parse-clock-data", "31 35 2D 30 31 2D 32 35 20 31 30 3A 32 30 3A 33 30"});
    EXPECT_EQ(hex.code, 0);
    EXPECT_TRUE(has(hex.out, "parsed=yes\nparseFormat=DD-MM-YY HH:MM:SS\ndeviceLocalIso=2025-01-15T10:20:30\n"));
    // The same option accepts plain text too, here with a leading field and tab before the date
    // and a DST suffix after the time.
    const ToolRun text = run({"--datecs-parse-clock-data", "0\t15-01-25 10:20:30 DST"});
    EXPECT_EQ(text.code, 0);
    // Dots instead of dashes and colons fit no accepted form. The result is 1 with a parsed=no
    // report, not the 10 that the status decoder gives for bad input.
    const ToolRun bad = run({"--datecs-parse-clock-data", "15.01.25 10.20.30"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(has(bad.out, "parsed=no\n"));

    const ToolRun plan = run({"--datecs-smoke-plan"});
    EXPECT_EQ(plan.code, 0);
    EXPECT_TRUE(plan.out.starts_with("DATECS real-device smoke test plan\n"));
}

TEST(DatecsAnswerTools, ComTestConfigIsWrittenOnceWithItsMode) {
    zlv::test::TempDir dir;
    const std::string path = p(dir / "com.ini");
    // Standard is still accepted as a mode name but is replaced, so the note, the echoed settings
    // and the file must all agree on KnownGoodV030.
    const ToolRun first = run({"--datecs-write-com-test-config", path, "COM4", "Standard"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out,
              "Note: serialSetupMode=Standard is deprecated; using KnownGoodV030 (only active DATECS COM transport).\n"
              "DATECS COM test config written: " +
                  path +
                  "\ndeviceManufacturer=DATECS\nconnectionType=COM\n"
                  "comPort=COM4\nbaudRate=115200\nserialSetupMode=KnownGoodV030\nlogFolder=logs\n");
    // The bytes are kept both to check the CRLF line ends and to compare with the file after the
    // second call.
    const std::string written = zlv::test::readFileBytes(dir / "com.ini");
    EXPECT_TRUE(has(written, "\r\ncomPort=COM4\r\n"));
    EXPECT_TRUE(has(written, "\r\nserialSetupMode=KnownGoodV030\r\n"));

    // An existing file is refused even though the port differs, and its content must stay byte for
    // byte the same.
    const ToolRun again = run({"--datecs-write-com-test-config", path, "COM5"});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.err, "config file already exists: " + path + "\n");
    EXPECT_EQ(zlv::test::readFileBytes(dir / "com.ini"), written);

    // A fresh file name is used so that the refusal can come from the mode alone and not from the
    // file written above. A rejected call must leave no file behind.
    const ToolRun badMode = run({"--datecs-write-com-test-config", p(dir / "m.ini"), "COM4", "Fancy"});
    EXPECT_EQ(badMode.code, 1);
    EXPECT_EQ(badMode.err, "Invalid serialSetupMode: Fancy\n");
    EXPECT_FALSE(fs::exists(dir / "m.ini"));

    const ToolRun noPort = run({"--datecs-write-com-test-config", p(dir / "e.ini"), ""});
    EXPECT_EQ(noPort.code, 1);
    EXPECT_EQ(noPort.err, "COM port must not be empty\n");
    EXPECT_FALSE(fs::exists(dir / "e.ini"));
}

TEST(DatecsAnswerTools, TcpTestConfigChecksHostAndPort) {
    zlv::test::TempDir dir;
    // The valid range is 1 to 65535, so 0 and 65536 are the values just outside it. The last entry
    // is too large for a 64-bit integer and must be refused like the others, not wrapped into
    // range.
    for (const char* port : {"0", "65536", "abc", "-1", "99999999999999999999"}) {
        const ToolRun r = run({"--datecs-write-tcp-test-config", p(dir / "t.ini"), "10.0.0.1", port});
        EXPECT_EQ(r.code, 1) << port;
        EXPECT_EQ(r.err, std::string("Invalid TCP port: ") + port + "\n");
    }
    EXPECT_FALSE(fs::exists(dir / "t.ini"));
    const ToolRun noHost = run({"--datecs-write-tcp-test-config", p(dir / "t.ini"), "", "3999"});
    EXPECT_EQ(noHost.code, 1);
    EXPECT_EQ(noHost.err, "TCP host must not be empty\n");

    // The path is the one used by the refused calls, so this also shows that they did not get in
    // the way of a later valid call.
    const ToolRun ok = run({"--datecs-write-tcp-test-config", p(dir / "t.ini"), "10.0.0.1", "4999"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_TRUE(
        ok.out.ends_with("deviceManufacturer=DATECS\nconnectionType=TCP\ntcpHost=10.0.0.1\ntcpPort=4999\n"
                         "logFolder=logs\n"));
}

TEST(DatecsAnswerTools, ReadinessAndInstructionsFromAWrittenTestConfig) {
    zlv::test::TempDir dir;
    const std::string config = p(dir / "com.ini");
    // ASSERT is used because the rest of the test reads this file and would mean nothing without
    // it.
    ASSERT_EQ(run({"--datecs-write-com-test-config", config, "COM4"}).code, 0);

    const ToolRun ready = run({"--datecs-readiness", config});
    EXPECT_EQ(ready.code, 0) << ready.out;
    EXPECT_TRUE(ready.out.starts_with("Config file: " + config + "\nDATECS real-device readiness report\nok=yes\n"));
    EXPECT_TRUE(has(ready.out, "\nErrors:\n- none\n"));
    // The password is shown as a mask. The next check makes sure that the plain value is not
    // printed as well.
    EXPECT_TRUE(has(ready.out, "\ndatecsOperatorPassword=*\n"));
    EXPECT_FALSE(has(ready.out, "datecsOperatorPassword=1"));

    const ToolRun instructions = run({"--datecs-real-test-instructions", config});
    EXPECT_EQ(instructions.code, 0);
    EXPECT_TRUE(has(instructions.out, "\nDATECS real-device test instructions\n"));
    EXPECT_TRUE(has(instructions.out, "\ndatecsOperatorPassword=*\n"));
    EXPECT_FALSE(has(instructions.out, "datecsOperatorPassword=1"));

    // A disabled connection is a usable config that is not ready (1), while a different
    // manufacturer or a missing file is an error (10).
    zlv::test::writeFileBytes(dir / "disabled.ini", "connectionType=Disabled\n");
    EXPECT_EQ(run({"--datecs-readiness", p(dir / "disabled.ini")}).code, 1);
    zlv::test::writeFileBytes(dir / "tremol.ini", "deviceManufacturer=Tremol\nconnectionType=COM\n");
    const ToolRun tremol = run({"--datecs-readiness", p(dir / "tremol.ini")});
    EXPECT_EQ(tremol.code, 10);
    EXPECT_TRUE(has(tremol.out, "- deviceManufacturer must be DATECS for DATECS real-device testing\n"));
    EXPECT_EQ(run({"--datecs-readiness", p(dir / "missing.ini")}).code, 10);
    EXPECT_EQ(run({"--datecs-real-test-instructions", p(dir / "missing.ini")}).code, 10);
}

TEST(DatecsAnswerTools, SessionReportFolder) {
    zlv::test::TempDir dir;
    // The password has four distinct digits so that a leak can be searched for and the length of
    // the mask checked: 2468 becomes four stars.
    zlv::test::writeFileBytes(dir / "c.ini", "datecsOperatorPassword=2468\n");
    const ToolRun r = run({"--datecs-create-session-report", p(dir / "sessions"), p(dir / "c.ini")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "\nDATECS session report folder created\nsessionId="));
    const std::string marker = "\nchecklistFile=";
    const std::size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The marker starts with a newline, so the search for the end of the line begins one character
    // past it. The marker is 15 characters long: if it is found at 10, the path starts at 25, and
    // with the next newline at 40 its length is 40 - 10 - 15 = 15.
    const std::string checklistPath = r.out.substr(at + marker.size(), r.out.find('\n', at + 1) - at - marker.size());
    const std::string checklist = zlv::test::readFileBytes(zlv::core::utf8ToPath(checklistPath));
    EXPECT_TRUE(has(checklist, "datecsOperatorPassword=****\r\n"));
    EXPECT_FALSE(has(checklist, "2468"));
    EXPECT_TRUE(has(r.out, "\nphotosFolder="));

    // A plain file stands where the sessions folder should be, so no folder can be created beneath
    // it and the tool has to report the failure.
    zlv::test::writeFileBytes(dir / "file", "x");
    const ToolRun blocked = run({"--datecs-create-session-report", p(dir / "file"), p(dir / "c.ini")});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_TRUE(blocked.err.starts_with("failed to create photos folder: "));
}

}  // namespace
