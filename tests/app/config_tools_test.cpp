/*
 * Checks the command-line tools that show and write configuration files, and the function
 * loadCliConfig on its own. The tools are run as whole command lines and judged by exit code and
 * output text, whereas loadCliConfig is called directly with a string stream. Files live in a
 * temporary folder, and expected texts are built from their paths and from the core functions that
 * format the defaults.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli_config.h"
#include "app/tool_table.h"
#include "tests/app/tool_run.h"
#include "core/config/config_file.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::app {
namespace {

using zlv::test::run;
using zlv::test::ToolRun;

std::string text(const std::filesystem::path& p) { return core::pathToUtf8(p); }

TEST(ShowConfig, DefaultsWithThePasswordMasked) {
    const ToolRun r = run({"--show-config"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, core::formatConfigMasked(core::defaultAppConfig()) + "\n\nValidation: OK\n");
    // The key is part of the search, so a default value that also occurs elsewhere in the output
    // cannot fail the test.
    EXPECT_EQ(r.out.find("datecsOperatorPassword=" + core::defaultAppConfig().datecsOperatorPassword),
              std::string::npos);
    EXPECT_NE(r.out.find("\ndatecsOperatorPassword=****\n"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(ShowConfig, MissingFileShowsTheIssueAndFails) {
    test::TempDir dir;
    const std::string path = text(dir / "missing.cfg");
    const ToolRun r = run({"--show-config", path});
    EXPECT_EQ(r.code, 1);
    // The defaults are still printed in full, so the issue follows a complete configuration.
    EXPECT_EQ(r.out, core::formatConfigMasked(core::defaultAppConfig()) +
                         "\n\nConfig issues:\nerror: config file not found: " + path + "\n\nValidation: FAILED\n");
}

TEST(ShowConfig, WarningsPassValidationProblemsFail) {
    test::TempDir dir;
    const auto file = dir / "z.cfg";
    // An unknown key is only a warning; the password is there so that the test can see it is not
    // printed.
    test::writeFileBytes(file, "colour=blue\ndatecsOperatorPassword=2468\n");
    ToolRun r = run({"--show-config", text(file)});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("\n\nConfig issues:\nwarning: unknown config key: colour\n\nValidation: OK\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("2468"), std::string::npos);

    test::writeFileBytes(file, "connectionType=BLE\n");
    r = run({"--show-config", text(file)});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nconnectionType=BLE\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n\nValidation issues:\nvalidation error: connectionType is invalid\n\nValidation: FAILED\n"),
              std::string::npos);
}

TEST(WriteDefaultConfig, WritesOnceAndNeverOverwrites) {
    test::TempDir dir;
    const auto file = dir / "zelvane.cfg";
    ToolRun r = run({"--write-default-config", text(file)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Wrote default config: " + text(file) + "\n");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> issues;
    // Reading the file back must give the defaults with no issues, which ties the writer to the
    // reader.
    EXPECT_EQ(core::loadAppConfigFile(file, issues), core::defaultAppConfig());
    EXPECT_TRUE(issues.empty());

    // This content differs from the defaults, so an overwrite would show when the file is read
    // again below.
    test::writeFileBytes(file, "comPort=COM4\n");
    r = run({"--write-default-config", text(file)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Refusing to overwrite existing config file: " + text(file) + "\n");
    EXPECT_EQ(test::readFileBytes(file), "comPort=COM4\n");

    // Parent folders that do not exist are not created, so the write fails.
    const std::string nowhere = text(dir / "no" / "folder" / "z.cfg");
    r = run({"--write-default-config", nowhere});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Failed to write default config file: " + nowhere + "\n");
}

TEST(ConfigTools, WrongArgumentCountsPrintTheUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--write-default-config"},
                                                 {"--write-default-config", "a", "b"},
                                                 {"--show-config", "a", "b"}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 1);
        // rfind limited to position 0 tests how the text starts.
        EXPECT_EQ(r.err.rfind("Usage:\n", 0), 0u);
        EXPECT_NE(r.err.find("--show-config [<config-file>]"), std::string::npos);
        EXPECT_NE(r.err.find("--write-default-config <config-file>"), std::string::npos);
    }
}

TEST(LoadCliConfig, StopsWithExitTenOnErrorsOrValidation) {
    test::TempDir dir;
    core::AppConfig config;
    int exitCode = 0;
    std::ostringstream out;

    // With an empty path nothing is printed and the exit code stays 0.
    EXPECT_TRUE(loadCliConfig({}, "", false, config, exitCode, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(exitCode, 0);

    const auto missing = dir / "missing.cfg";
    EXPECT_FALSE(loadCliConfig(missing, "missing.cfg", true, config, exitCode, out));
    EXPECT_EQ(exitCode, 10);
    EXPECT_EQ(out.str(),
              "Config file: missing.cfg\nConfig issues:\nerror: config file not found: " + text(missing) + "\n\n");

    const auto file = dir / "z.cfg";
    // The unknown key alone would only warn. What fails is .out, which equals the outputExtension
    // that the file leaves at its default.
    test::writeFileBytes(file, "inputExtension=.out\nfoo=1\n");
    // The stream and the exit code outlive each call, so both are cleared before the next.
    out.str("");
    exitCode = 0;
    EXPECT_FALSE(loadCliConfig(file, "z.cfg", true, config, exitCode, out));
    EXPECT_EQ(exitCode, 10);
    EXPECT_EQ(out.str(),
              "Config file: z.cfg\nConfig issues:\nwarning: unknown config key: foo\n\n"
              "Validation issues:\nvalidation error: inputExtension and outputExtension must not be equal\n\n");

    test::writeFileBytes(file, "comPort=COM5\n");
    out.str("");
    exitCode = 0;
    EXPECT_TRUE(loadCliConfig(file, "z.cfg", true, config, exitCode, out));
    EXPECT_EQ(config.comPort, "COM5");
    EXPECT_EQ(out.str(), "Config file: z.cfg\n");
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace zlv::app
