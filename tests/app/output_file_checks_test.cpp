// The program's own files that no printing tool's output may replace, and
// where they lie for a configuration.

#include "app/output_file_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/config/app_settings.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::app {
namespace {

namespace fs = std::filesystem;

TEST(OutputFileChecks, TheProgramsOwnFilesWhereverTheLogFolderSettingPutsThem) {
    test::TempDir dir;
    const fs::path exeFolder = core::iniFileInExecutableFolder().parent_path();
    struct Case {
        const char* name;
        std::string logFolder;
        fs::path memoFolder;  // where the sequence memo lies
        fs::path logsFolder;  // where the logs lie
    };
    const Case cases[] = {
        {"a configured folder", core::pathToUtf8(dir / "logs"), dir / "logs", dir / "logs"},
        // No setting: the memo in the current folder, the logs in "logs"
        // beside the program.
        {"no log folder setting", "", fs::current_path(), exeFolder / "logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::AppConfig config;
        config.logFolder = c.logFolder;
        const ProgramFiles own = programFiles(config);
        EXPECT_EQ(unwritableOutputReason(c.memoFolder / "datecs_sequence.state", {}, own),
                  "it names the register's sequence memo");
        EXPECT_EQ(unwritableOutputReason(c.logsFolder / "zelvane_app.log", {}, own),
                  "it names one of the program's own log files");
        EXPECT_EQ(unwritableOutputReason(c.logsFolder / "datecs_raw_20261227.log", {}, own),
                  "it names one of the program's own log files");
        EXPECT_EQ(unwritableOutputReason(core::iniFileInExecutableFolder(), {}, own),
                  "it names the program's settings file");
    }
    // Such a name elsewhere, or another name in the log folder, is an
    // ordinary output.
    fs::create_directories(dir / "logs");
    fs::create_directories(dir / "out");
    core::AppConfig config;
    config.logFolder = core::pathToUtf8(dir / "logs");
    const ProgramFiles own = programFiles(config);
    EXPECT_EQ(unwritableOutputReason(dir / "out" / "zelvane_app.log", {}, own), "");
    EXPECT_EQ(unwritableOutputReason(dir / "logs" / "sale.out", {}, own), "");
}

TEST(OutputFileChecks, DeviceNamesAreRefusedOnWindowsOnly) {
    test::TempDir dir;
    const bool windows = fs::path::preferred_separator == '\\';
    for (const char* name : {"NUL", "nul.txt", "CON", "prn.out", "AUX", "COM1", "com9.out", "LPT1", "lpt9.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(unwritableOutputReason(dir / name, {}), windows ? "it is a device name on Windows" : "");
    }
    EXPECT_EQ(unwritableOutputReason(dir / "console.out", {}), "");
}

}  // namespace
}  // namespace zlv::app
