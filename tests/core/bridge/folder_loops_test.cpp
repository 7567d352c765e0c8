// Folder settings that would send a job round again, refused by name.

#include "core/bridge/folder_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

const std::string kArchiveLoop = "archiveFolder is the inputFolder: an archived job would be printed again";
const std::string kErrorLoop = "errorFolder is the inputFolder: a failed job would be taken again";
const std::string kOutputLoop =
    "outputFolder is the inputFolder and a result file's name matches inputMask: a result file would be taken as a "
    "job";

TEST(FolderLoops, EachFolderThatIsTheInputFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    const std::string in = pathToUtf8(dir / "in");
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        Messages expected;
    };
    const Case cases[] = {
        {"defaults", [](AppSettings&) {}, {}},
        {"archive is the input folder",
         [&](AppSettings& s) {
             s.successInputAction = SuccessInputAction::Archive;
             s.archiveFolder = in;
         },
         {kArchiveLoop}},
        // A relative archive folder lies inside the input folder.
        {"archive is .",
         [](AppSettings& s) {
             s.successInputAction = SuccessInputAction::Archive;
             s.archiveFolder = ".";
         },
         {kArchiveLoop}},
        {"archive is sub/..",
         [](AppSettings& s) {
             s.successInputAction = SuccessInputAction::Archive;
             s.archiveFolder = "sub/..";
         },
         {kArchiveLoop}},
        {"archive inside the input folder",
         [](AppSettings& s) {
             s.successInputAction = SuccessInputAction::Archive;
             s.archiveFolder = "archive";
         },
         {}},
        {"archive is . while jobs are deleted", [](AppSettings& s) { s.archiveFolder = "."; }, {}},
        {"error is the input folder", [&](AppSettings& s) { s.errorFolder = in; }, {kErrorLoop}},
        {"error named another way", [&](AppSettings& s) { s.errorFolder = in + "/../in/"; }, {kErrorLoop}},
        // The bridge never takes a ".out" file, whatever the mask.
        {"output is the input folder, .out results",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.inputMask = "*";
         },
         {}},
        {"output is the input folder, results outside the mask",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.outputExtension = ".res";
         },
         {}},
        {"output is the input folder, results inside *.txt",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.outputExtension = ".txt";
         },
         {kOutputLoop}},
        {"output is the input folder, mask *",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.inputMask = "*";
             s.outputExtension = ".res";
         },
         {kOutputLoop}},
        {"output is the input folder, mask job*",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.inputMask = "job*";
             s.outputExtension = ".res";
         },
         {kOutputLoop}},
        {"output is the input folder, timed names inside *.txt",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.outputExtension = ".txt";
             s.appendDateTimeToOutput = true;
         },
         {kOutputLoop}},
        {"all three",
         [&](AppSettings& s) {
             s.successInputAction = SuccessInputAction::Archive;
             s.archiveFolder = ".";
             s.errorFolder = in;
             s.outputFolder = in;
             s.outputExtension = ".txt";
         },
         {kArchiveLoop, kErrorLoop, kOutputLoop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings s = defaultAppSettings();
        s.inputFolder = in;
        c.change(s);
        EXPECT_EQ(folderLoopProblems(s, dir.path()), c.expected);
        // Start, Save and the headless bridge refuse the same.
        const Messages all = validateBridgeSettings(s, dir.path());
        for (const std::string& m : c.expected) EXPECT_NE(std::find(all.begin(), all.end(), m), all.end()) << m;
    }
}

// The same folder object under another name: a link to the input folder.
TEST(FolderLoops, ALinkToTheInputFolderIsTheInputFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    std::error_code ec;
    fs::create_directory_symlink(dir / "in", dir / "link", ec);
    if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
    AppSettings s = defaultAppSettings();
    s.inputFolder = pathToUtf8(dir / "in");
    s.errorFolder = pathToUtf8(dir / "link");
    s.successInputAction = SuccessInputAction::Archive;
    s.archiveFolder = "../link";
    EXPECT_EQ(folderLoopProblems(s, dir.path()), (Messages{kArchiveLoop, kErrorLoop}));
}

}  // namespace
}  // namespace zlv::core
