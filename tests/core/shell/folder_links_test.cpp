/*
 * Checks that opening a folder link creates a missing folder first, and that a failure yields one
 * message box and one log line. ShellModel works on a temporary program folder through
 * FakeEffects, which records the boxes and lines, while the opener passed to openFolderLink stands
 * in for the shell.
 */
#include "core/shell/shell_model.h"
#include "core/shell/folder_links.h"

#include <gtest/gtest.h>

#include "core/util/path.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/support/test_support.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

TEST(FolderLinks, CreatesMissingFoldersAndTellsEachProblem) {
    zlv::test::TempDir dir;
    test::FakeEffects fx;
    fx.folder = dir.path();
    ShellModel model(fx, "en");
    std::vector<std::filesystem::path> opened;
    const auto open = [&](const std::filesystem::path& p) {
        opened.push_back(p);
        return true;
    };

    // A relative folder is the program folder's, created on the way.
    model.settings.inputFolder = "in";
    EXPECT_TRUE(openFolderLink(model, FolderLink::Input, open));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "in"));
    EXPECT_TRUE(fx.boxes.empty());

    // The opener succeeds in the first two rows, so their failure cannot come from it; only the
    // third row fails in the opener itself.
    struct Case {
        std::string outputFolder;
        bool shellOpens;
        ui::UiTextId text;
        const char* line;
    } cases[] = {
        {"", true, 232, "failed to open output folder"},
        {core::pathToUtf8(dir.path() / "file" / "out"), true, 233, "failed to open output folder"},
        {"out", false, 231, "ShellExecute failed for output folder"},
    };
    // A plain file named "file" makes "file/out" impossible to create as a folder, so it must
    // exist before the second row runs.
    zlv::test::writeFileBytes(dir.path() / "file", "x");
    for (const Case& c : cases) {
        // Both records are emptied for each row, since the checks below expect exactly one box and
        // one line.
        fx.boxes.clear();
        fx.logLines.clear();
        model.settings.outputFolder = c.outputFolder;
        EXPECT_FALSE(
            openFolderLink(model, FolderLink::Output, [&](const std::filesystem::path&) { return c.shellOpens; }));
        ASSERT_EQ(fx.boxes.size(), 1u) << c.text;
        EXPECT_EQ(fx.boxes[0].title, ui::uiText(169, "en"));
        EXPECT_EQ(fx.boxes[0].text, ui::uiText(c.text, "en"));
        EXPECT_EQ(fx.logLines, std::vector<std::string>{c.line});
    }
}

}  // namespace
}  // namespace zlv::shell
