/*
 * Checks the offline tools that build, describe and parse DATECS command frames. One test calls
 * the command code parser directly, and the rest go through run to see the exit code and both
 * output streams. Two frame forms are covered, a short one closed by a single check byte and the
 * V1 form with a four-digit sum, and the expected bytes are spelled out so that a change in either
 * encoding shows up. Requests for command 48 carry a password, so their output is also searched
 * for it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "tests/app/tool_run.h"
#include "app/tools_datecs_frames.h"
#include "device/datecs/command_catalog.h"

namespace {

using zlv::test::run;
using zlv::test::ToolRun;

// The parser returns true on failure, the reverse of the usual convention, and leaves its output
// argument untouched in that case.
TEST(DatecsFrameTools, CommandCodeArgument) {
    const struct {
        const char* text;
        bool failed;
        std::int32_t code;
    } cases[] = {
        {"74", false, 74},       {"0", false, 0},
        {"255", false, 255},     {"  +48", false, 48},
        {"48abc", false, 48},    {"\t7 8", false, 7},
        {"256", true, 0},        {"-1", true, 0},
        {"", true, 0},           {"abc", true, 0},
        {"-", true, 0},          {" ", true, 0},
        {"4294967370", true, 0}, {"99999999999999999999999", true, 0},
    };
    for (const auto& c : cases) {
        // A value outside 0 to 255 serves as a sentinel: if it is still there after a failed
        // parse, the parser wrote nothing. Parsing skips leading blanks and stops at the first
        // character that is not a digit, so "48abc" gives 48. The entry 4294967370 is 2^32 + 74
        // and would pass as 74 if it were cut to 32 bits before the range check.
        std::int32_t code = -7;
        EXPECT_EQ(zlv::app::parseCommandCodeArgument(c.text, code), c.failed) << c.text;
        EXPECT_EQ(code, c.failed ? -7 : c.code) << c.text;
    }
}

TEST(DatecsFrameTools, BadCommandCodesAreRefusedByEveryCodeTool) {
    for (const char* option : {"--datecs-build-frame", "--datecs-v1-build-frame", "--datecs-protocol-compare",
                               "--datecs-build-command", "--datecs-command-info"}) {
        // The message repeats the argument as typed, and nothing may reach stdout, so a caller
        // never takes a partial report for a frame.
        for (const char* bad : {"256", "-1", "x"}) {
            const ToolRun r = run({option, bad});
            EXPECT_EQ(r.code, 1) << option << " " << bad;
            EXPECT_EQ(r.out, "") << option;
            EXPECT_EQ(r.err, std::string("Invalid commandCode: ") + bad + "\n") << option;
        }
    }
}

TEST(DatecsFrameTools, BuildFrameTools) {
    // The byte before the end is 05 and the last one is the XOR of those after 01: 03 ^ 20 ^ 4A ^
    // 05 = 6C.
    const ToolRun simple = run({"--datecs-build-frame", "74"});
    EXPECT_EQ(simple.code, 0);
    EXPECT_NE(simple.out.find("rawFrameHex=01 03 20 4A 05 6C\n"), std::string::npos);
    EXPECT_EQ(simple.err, "");

    // The trailing letters are dropped and the code is 48, so redaction has to follow the parsed
    // number and not the text of the argument.
    const ToolRun trailing = run({"--datecs-build-frame", "48abc", "1\t0000\t1\t"});
    EXPECT_EQ(trailing.code, 0);
    EXPECT_NE(trailing.out.find("commandCode=48\n"), std::string::npos);
    EXPECT_NE(trailing.out.find("rawFrameHex=<redacted-cmd48-request>\n"), std::string::npos);

    // Command 74 is 0x004A, sent as 30 30 34 3A. The bytes from the length field up to and
    // including 05 add up to 447, or 0x01BF, which is sent as 30 31 3B 3F.
    const ToolRun v1 = run({"--datecs-v1-build-frame", "74"});
    EXPECT_EQ(v1.code, 0);
    EXPECT_NE(v1.out.find("rawFrameHex=01 30 30 32 3A 20 30 30 34 3A 05 30 31 3B 3F 03\nbccSum=447\n"),
              std::string::npos);
    // 497 bytes is one more than the limit, the smallest length that must be refused.
    const ToolRun tooLong = run({"--datecs-v1-build-frame", "49", std::string(497, 'a')});
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_NE(tooLong.out.find("ok=no\nmessage=DATA exceeds maximum 496 bytes for DATECS V1 request\n"),
              std::string::npos);

    // The frame is printed as hex, so the password 4321 would show up as 34 33 32 31.
    const ToolRun v1Secret = run({"--datecs-v1-build-frame", "48", "1\t4321\t1\t"});
    EXPECT_EQ(v1Secret.code, 0);
    EXPECT_EQ(v1Secret.out.find("34 33 32 31"), std::string::npos);

    const ToolRun compare = run({"--datecs-protocol-compare", "74"});
    EXPECT_EQ(compare.code, 0);
    EXPECT_EQ(compare.out.rfind("DATECS protocol comparison\ncommandCode=74\nsequence=0x20\n", 0), 0u);
    const ToolRun compare48 = run({"--datecs-protocol-compare", "48", "1\t4321\t1\t"});
    EXPECT_EQ(compare48.out.find("4321"), std::string::npos);
}

TEST(DatecsFrameTools, CatalogTools) {
    const ToolRun catalog = run({"--datecs-command-catalog"});
    EXPECT_EQ(catalog.code, 0);
    EXPECT_EQ(catalog.out, zlv::device::datecs::formatDatecsCommandCatalog());

    // Walks the catalog itself, so a new entry is covered without a change to this test.
    for (const auto& e : zlv::device::datecs::datecsCommandCatalog()) {
        const ToolRun info = run({"--datecs-command-info", std::to_string(e.commandCode)});
        EXPECT_EQ(info.code, 0) << e.commandCode;
        EXPECT_EQ(info.out, zlv::device::datecs::formatDatecsCommandCatalogEntry(e)) << e.commandCode;
    }
    const ToolRun unknown = run({"--datecs-command-info", "1"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Unknown commandCode: 1\n");
    // The message holds the parsed number 34 and not the typed text, because the argument was
    // valid and the lookup is what failed.
    EXPECT_EQ(run({"--datecs-command-info", "34xyz"}).err, "Unknown commandCode: 34\n");

    const ToolRun status = run({"--datecs-build-command", "74"});
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(status.out.find("message=Offline DATECS command frame built for catalog entry Status\n"),
              std::string::npos);
    // Unlike the info tool, which leaves stdout empty for an unknown code, this one still prints a
    // report and names the command Unknown.
    const ToolRun missing = run({"--datecs-build-command", "34", "x"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("commandName=Unknown\n"), std::string::npos);
}

TEST(DatecsFrameTools, ParseHexTools) {
    // The two 16 bytes ahead of 01 are control bytes. They must be stripped before parsing and
    // mentioned in the report.
    const ToolRun v1 = run({"--datecs-v1-parse-hex",
                            "16 16 01 30 30 33 33 20 30 30 34 3A 04 80 80 80 80 80 80 88 80 "
                            "05 30 35 3C 35 03"});
    EXPECT_EQ(v1.code, 0);
    EXPECT_NE(v1.out.find("statusBytesHex=80 80 80 80 80 80 88 80\n"), std::string::npos);
    EXPECT_NE(v1.out.find("- Leading control bytes stripped: 16 16\n"), std::string::npos);

    // Control bytes without a frame count as a successful parse here, while the decode-response
    // tool exits with 1 for the same lone 15.
    EXPECT_EQ(run({"--datecs-v1-parse-hex", "15"}).code, 0);
    EXPECT_EQ(run({"--datecs-v1-parse-hex", "16 16"}).code, 0);
    // The last status byte is 81 instead of 80, so the sum is 0x05C6 while the frame still carries
    // 0x05C5.
    const ToolRun mismatch = run({"--datecs-v1-parse-hex",
                                  "01 30 30 33 33 20 30 30 34 3A 04 80 80 80 80 80 80 88 81 "
                                  "05 30 35 3C 35 03"});
    EXPECT_EQ(mismatch.code, 1);
    EXPECT_NE(mismatch.out.find("message=wrapped frame BCC mismatch\n"), std::string::npos);

    const ToolRun simple = run({"--datecs-parse-hex", "01 03 20 4a 05 6c"});
    EXPECT_EQ(simple.code, 0);
    EXPECT_NE(simple.out.find("message=DATECS frame parsed\n"), std::string::npos);
    // The XOR check byte should be 6C, so 6D differs from it in a single bit.
    EXPECT_EQ(run({"--datecs-parse-hex", "01 03 20 4A 05 6D"}).code, 1);

    for (const char* option : {"--datecs-parse-hex", "--datecs-v1-parse-hex"}) {
        const ToolRun bad = run({option, "01 0g"});
        EXPECT_EQ(bad.code, 1) << option;
        EXPECT_EQ(bad.out, "") << option;
        EXPECT_EQ(bad.err, "Hex parse error: invalid hex character in token: 0g\n") << option;
        EXPECT_EQ(run({option, ""}).err, "Hex parse error: no hex bytes provided\n") << option;
    }
}

TEST(DatecsFrameTools, ArgumentCountsAreExact) {
    // The list covers both too few and too many arguments. The temporary vector lives until the
    // loop ends, so the references into it stay valid.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--datecs-build-frame"},
                                               {"--datecs-build-frame", "74", "a", "b"},
                                               {"--datecs-v1-parse-hex"},
                                               {"--datecs-command-catalog", "x"},
                                               {"--datecs-command-info", "74", "x"}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_EQ(r.err.rfind("Usage:\n", 0), 0u) << args[0];
    }
}

}  // namespace
