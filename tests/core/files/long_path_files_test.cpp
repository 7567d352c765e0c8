// The program's own file calls in a folder past 260 characters. Natively
// they show the calls keep their meaning; under Wine (a Windows system
// without the long-path setting) each of them would fail without the
// extended-length form the platform layer passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/atomic_file.h"
#include "core/files/file_bytes.h"
#include "core/files/folder_checks.h"
#include "core/files/text_append.h"
#include "core/util/path.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;

fs::path deepFolder(const fs::path& base) {
    fs::path folder = base;
    for (int i = 0; i < 8; ++i) folder /= std::string(48, static_cast<char>('a' + i));
    return folder;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<platform::FolderEntry> entries;
    std::uint32_t code = 0;
    EXPECT_TRUE(platform::listFolderEntries(folder, entries, code)) << code;
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(pathToUtf8(e.name));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LongPathFiles, EveryFileCallOfTheProgramWorksInAFolderPast260Characters) {
    test::TempDir dir;
    const fs::path folder = deepFolder(dir.path());
    ASSERT_GT(folder.native().size(), 400u);

    // The folder checks: created on demand, listed, written, renamed, cleaned.
    const FolderProbeResult probe = probeFolderWritable(folder, true, true, true, true, true);
    EXPECT_TRUE(probe.ok);
    EXPECT_EQ(classifyPath(folder), kPathFolder);
    EXPECT_TRUE(namesIn(folder).empty()) << "the probe leaves nothing behind";
    std::uint32_t code = 0;
    EXPECT_TRUE(platform::openFolderListing(folder, code)) << code;

    // Records: the flushed and the unflushed atomic writes, and the append.
    const fs::path record = folder / "job.meta";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(record, "first\n", error)) << error;
    ASSERT_TRUE(writeFileUnflushed(systemAtomicFileSystem(), record, "second\n", error)) << error;
    ASSERT_TRUE(appendFileAtomically(record, "third\n", error)) << error;
    std::string content;
    ASSERT_EQ(readWholeFile(record, content), FileReadStatus::Ok);
    EXPECT_EQ(content, "second\nthird\n");

    // Logs and result files: one-shot writes, appends and reads.
    const fs::path log = folder / "logs" / "job.log";
    ASSERT_TRUE(appendTextToFile(pathToUtf8(log), "line\n"));
    ASSERT_TRUE(appendTextToFile(pathToUtf8(log), "line\n"));
    ASSERT_EQ(readWholeFile(log, content), FileReadStatus::Ok);
    EXPECT_EQ(test::withLfLineEnds(content), "line\nline\n");
    const fs::path out = folder / "a.out";
    ASSERT_TRUE(platform::writeFileBytes(out, "0123456789", platform::FileWriteMode::Replace, code)) << code;
    bool more = false;
    ASSERT_TRUE(platform::readFileStart(out, 4, content, more, code)) << code;
    EXPECT_EQ(content, "0123");
    EXPECT_TRUE(more);
    bool present = false;
    ASSERT_TRUE(platform::queryEntryPresent(out, present, code));
    EXPECT_TRUE(present);
    EXPECT_TRUE(platform::isRegularFilePath(out));

    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.out", "job.meta", "logs"}));
    EXPECT_TRUE(platform::removeTree(folder, code)) << code;
    EXPECT_FALSE(platform::pathExists(folder));
}

TEST(LongPathFiles, ReadsAndWritesKeepTheirMeaning) {
    test::TempDir dir;
    const fs::path file = dir / "a.txt";
    std::uint32_t code = 0;
    bool opened = true;
    std::string content = "old";
    EXPECT_FALSE(platform::readFileBytes(file, content, opened, code));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(code == 2 || code == 3) << code;
    EXPECT_FALSE(platform::readFileBytes(dir.path(), content, opened, code)) << "a folder is no file";
    EXPECT_FALSE(opened);

    ASSERT_TRUE(platform::writeFileBytes(file, "abc", platform::FileWriteMode::Append, code));
    ASSERT_TRUE(platform::writeFileBytes(file, "def", platform::FileWriteMode::Append, code));
    ASSERT_TRUE(platform::readFileBytes(file, content, opened, code));
    EXPECT_EQ(content, "abcdef");
    ASSERT_TRUE(platform::writeFileBytes(file, "x", platform::FileWriteMode::Replace, code));
    std::vector<std::string> pieces;
    ASSERT_TRUE(platform::readFileInPieces(
        file, 2, [&](std::string_view p) { pieces.emplace_back(p); }, code));
    EXPECT_EQ(pieces, (std::vector<std::string>{"x"}));
    bool more = true;
    ASSERT_TRUE(platform::readFileStart(file, 1, content, more, code));
    EXPECT_EQ(content, "x");
    EXPECT_FALSE(more) << "exactly the limit is not more";

    bool written = true;
    EXPECT_FALSE(
        platform::writeFileBytes(dir / "missing" / "b.txt", "b", platform::FileWriteMode::Replace, code, &written));
    EXPECT_FALSE(written) << "a missing folder is a failed open";
    bool present = true;
    ASSERT_TRUE(platform::queryEntryPresent(dir / "missing" / "b.txt", present, code));
    EXPECT_FALSE(present);
    EXPECT_FALSE(platform::openFolderListing(dir / "missing", code));
    EXPECT_FALSE(platform::openFolderListing(file, code)) << "a file is no folder";
}

}  // namespace
}  // namespace zlv::core
