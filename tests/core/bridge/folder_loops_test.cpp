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
#include "tests/core/bridge/bridge_harness.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Checks that a folder setting which would feed the bridge's own files back to it as jobs is
// refused with an exact text. The first two tests build settings and ask the checks directly. The
// later ones start a harness bridge with bad settings and follow its events, to show that the
// refusal comes before a job is claimed or sent to the processor. The texts below are compared in
// full, so a reworded message in the checker has to be reworded here too.
const std::string kArchiveLoop = "archiveFolder is the inputFolder: an archived job would be printed again";
const std::string kErrorLoop = "errorFolder is the inputFolder: a failed job would be taken again";
const std::string kLogLoop =
    "logFolder is the inputFolder and inputMask matches the program's own log files: its logs and the register's "
    "sequence memo would be taken as jobs";
const std::string kOutputLoop =
    "outputFolder is the inputFolder and a result file's name matches inputMask: a result file would be taken as a "
    "job";

TEST(FolderLoops, EachFolderThatIsTheInputFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    const std::string in = pathToUtf8(dir / "in");
    // Each row edits fresh default settings. The expected list is compared as a whole, so the
    // order of messages counts and an empty list means that nothing is refused.
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        Messages expected;
    };
    const Case cases[] = {
        {"defaults", [](AppSettings&) {}, {}},
        {"archive is the input folder",
         [&](AppSettings& s) {
             // The archive folder is judged only when finished jobs are archived. The later row
             // that sets "." and leaves the default action expects no message.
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
             // Taken from the input folder this is in/sub/.., which comes back to in. The test
             // never creates sub, so the answer cannot depend on that folder being there.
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
             // The same .res extension is accepted here under the default mask and refused below
             // under "*" and "job*": the extension matters only together with the mask.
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
             // This mask looks at the front of a name, so changing the extension does not help:
             // job1.res still matches "job*".
             s.inputMask = "job*";
             s.outputExtension = ".res";
         },
         {kOutputLoop}},
        {"output is the input folder, timed names inside *.txt",
         [&](AppSettings& s) {
             s.outputFolder = in;
             s.outputExtension = ".txt";
             // The date and time change the name but not its .txt ending, so the result still
             // falls inside the default mask.
             s.appendDateTimeToOutput = true;
         },
         {kOutputLoop}},
        {"log folder is the input folder, mask *",
         [&](AppSettings& s) {
             s.logFolder = in;
             s.inputMask = "*";
         },
         {kLogLoop}},
        {"log folder is the input folder, mask *.state",
         [&](AppSettings& s) {
             s.logFolder = in;
             // A narrow mask gets the same refusal as "*", so the check has to weigh the mask
             // against the program's file names and not just look for a catch-all.
             s.inputMask = "*.state";
         },
         {kLogLoop}},
        {"log folder is the input folder, mask *.inp", [&](AppSettings& s) { s.logFolder = in; }, {}},
        {"log folder inside the input folder",
         [&](AppSettings& s) {
             // A subfolder of the input folder is not the input folder, so even the mask "*" is
             // accepted here.
             s.logFolder = in + "/logs";
             s.inputMask = "*";
         },
         {}},
        {"all three",
         [&](AppSettings& s) {
             // Problems do not hide one another: all three are reported in one call, archive
             // first, then error, then output.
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
        // Looked up one by one, because the full validation may report other problems as well. A
        // row that expects no message checks nothing here.
        for (const std::string& m : c.expected) EXPECT_NE(std::find(all.begin(), all.end(), m), all.end()) << m;
    }
}

// The same folder object under another name: a link to the input folder.
TEST(FolderLoops, ALinkToTheInputFolderIsTheInputFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    std::error_code ec;
    fs::create_directory_symlink(dir / "in", dir / "link", ec);
    // With the error_code overload a system that refuses directory links skips the test instead of
    // throwing.
    if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
    AppSettings s = defaultAppSettings();
    s.inputFolder = pathToUtf8(dir / "in");
    s.errorFolder = pathToUtf8(dir / "link");
    s.successInputAction = SuccessInputAction::Archive;
    // Relative to the input folder this is in/../link, which is the link beside it. As text
    // neither path equals in, so a comparison of normalized names alone would miss both.
    s.archiveFolder = "../link";
    EXPECT_EQ(folderLoopProblems(s, dir.path()), (Messages{kArchiveLoop, kErrorLoop}));
}

// Settings changed under a running bridge: it checks before each claim, so
// a folder that would loop pauses it before the job is taken.
TEST(FolderLoops, TheBridgePausesBeforeClaimingIntoALoop) {
    using K = app::BridgeEventKind;
    struct Case {
        const char* name;
        std::function<void(AppSettings&, const fs::path& input)> change;
        // The bare problem text; the bridge puts "settings error: " in front of it in the Paused
        // event.
        std::string message;
    };
    const Case cases[] = {
        {"archive .",
         [](AppSettings& s, const fs::path&) {
             s.successInputAction = SuccessInputAction::Archive;
             s.archiveFolder = ".";
         },
         kArchiveLoop},
        {"error folder", [](AppSettings& s, const fs::path& in) { s.errorFolder = pathToUtf8(in); }, kErrorLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge_test::BridgeHarness h;
        c.change(h.settings, h.input());
        // A job is already waiting when the bridge starts, so the missing claim below is due to
        // the pause and not to an empty folder.
        h.drop("a.txt");
        h.start();
        ASSERT_TRUE(h.stepUntilEvent(K::Paused)) << h.events.dump();
        EXPECT_EQ(h.events.last(K::Paused).message, "settings error: " + c.message);
        EXPECT_EQ(h.processor.calls(), 0);
        EXPECT_FALSE(h.events.has(K::Claimed));
        EXPECT_TRUE(fs::exists(h.input() / "a.txt"));
    }
}

// A result name that would leave the output folder is found before the job
// runs: nothing is sent, the job goes to the error folder and no file is
// written outside the output folder.
TEST(FolderLoops, AResultNameOutsideTheOutputFolderStopsTheJobBeforeItRuns) {
    using K = app::BridgeEventKind;
    // The first format climbs out with "..", the second only holds separators: 31 May 2024 would
    // give 31/05/2024, a path through two subfolders. Both must be refused, as the result has to
    // be a single file name.
    for (const char* format : {"/../../yyyy", "dd/MM/yyyy"}) {
        SCOPED_TRACE(format);
        bridge_test::BridgeHarness h;
        h.settings.appendDateTimeToOutput = true;
        h.settings.outputDateTimeFormat = format;
        fs::create_directories(h.out());
        h.drop("a.txt");
        h.start();
        ASSERT_TRUE(h.stepUntilEvent(K::MovedToError)) << h.events.dump();
        EXPECT_EQ(h.processor.calls(), 0);
        EXPECT_NE(h.events.dump().find("result file name is not a single file name in the output folder"),
                  std::string::npos)
            << h.events.dump();
        // The files are looked at only after the bridge has settled, so that a result written
        // after the MovedToError event would be seen too.
        h.settle();
        for (const fs::path& f : h.filesIn(h.base)) EXPECT_NE(f.extension(), ".out") << f;
        EXPECT_TRUE(fs::exists(h.error() / "a.txt"));
    }
}

}  // namespace
}  // namespace zlv::core
