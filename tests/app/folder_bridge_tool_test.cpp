// --folder-bridge-real refuses before it starts anything: flags, settings
// file, validation.

#include <gtest/gtest.h>

#include "tests/app/tool_run.h"
#include "tests/support/test_support.h"

namespace zlv::app {
namespace {

const std::string kFlag1 = "--confirm-real-fiscal-receipt";
const std::string kFlag2 = "--i-understand-this-will-print-fiscal-receipt";
const std::string kFlag3 = "--execute-real-action";

TEST(FolderBridgeTool, RefusesWithoutEveryConfirmation) {
    test::TempDir dir;
    const std::string ini = (dir / "Zelvane.ini").string();
    struct Row {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // The second row repeats the first flag where the second is missing: every flag has to be
    // there itself, so three arguments are not enough. The last two rows are command line errors,
    // exit 1 with no text: a trailing --result-report, and a flag in other letter case, which does
    // not pass for the real one.
    const std::vector<Row> rows = {
        {{"--folder-bridge-real", ini}, 2, "Folder bridge requires explicit confirmation.\n"},
        {{"--folder-bridge-real", ini, kFlag1, kFlag3, kFlag1}, 2, "Folder bridge requires explicit confirmation.\n"},
        {{"--folder-bridge-real", ini, kFlag1, kFlag2, kFlag3, "--result-report"}, 1, ""},
        {{"--folder-bridge-real", ini, kFlag1, kFlag2, "--Execute-Real-Action"}, 1, ""},
    };
    for (const Row& row : rows) {
        const test::ToolRun r = test::run(row.args);
        EXPECT_EQ(r.code, row.code) << row.args.size();
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
    // The settings file was not there to begin with, and a refused run must not create one.
    EXPECT_FALSE(std::filesystem::exists(dir / "Zelvane.ini"));
}

TEST(FolderBridgeTool, SettingsThatDoNotLoadOrValidateStopIt) {
    test::TempDir dir;
    const std::string missing = (dir / "none.ini").string();
    // All three flags are present and the repeated one does no harm, so this run gets past the
    // confirmation and stops at the settings file.
    test::ToolRun r = test::run({"--folder-bridge-real", missing, kFlag1, kFlag2, kFlag3, kFlag2});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out.rfind("validation error: config file not found: " + missing + "\n", 0), 0u) << r.out;

    // Two values are wrong on purpose, a poll interval of 10 against a minimum of 100 and a
    // tcpHost that is no IPv4 address; one run must report both.
    test::writeFileBytes(
        dir / "bad.ini",
        "[Bridge]\ninputFolder=" + (dir / "in").string() +
            "\npollIntervalMs=10\n[DATECS]\nconnectionType=TCP\ntcpHost=not-an-address\ndatecsOperatorPassword=9517\n");
    r = test::run({"--folder-bridge-real", (dir / "bad.ini").string(), kFlag1, kFlag2, kFlag3});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("validation error: pollIntervalMs must be at least 100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("validation error: tcpHost must be an IPv4 address\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Folder bridge armed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "work"));
}

}  // namespace
}  // namespace zlv::app
