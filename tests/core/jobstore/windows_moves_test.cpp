// A move to another drive that cannot remove its source (a read-only job
// file): the copy must not stay behind, or the job would lie in two places.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

#include "core/util/path.h"
#include "platform/file_tree.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;

TEST(WindowsMoves, ReadOnlySourceToAnotherDriveIsNeverInTwoPlaces) {
    test::TempDir dir;
    // Under Wine Z: is the host's root; on Windows a test machine may have
    // no second drive, and then there is nothing to see.
    const fs::path other = fs::path(L"Z:\\tmp") / (L"zlv-move-" + std::to_wstring(::GetCurrentProcessId()));
    std::error_code ec;
    fs::create_directories(other, ec);
    if (ec || std::towupper(dir.path().native()[0]) == L'Z') GTEST_SKIP() << "no second drive";
    const fs::path source = dir / "job.inp";
    test::writeFileBytes(source, "JOB");
    ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
    const fs::path target = other / "job.inp";

    std::uint32_t code = 0;
    const bool moved = platform::moveFileNoReplace(source, target, code);
    const bool atSource = fs::exists(source);
    const bool atTarget = fs::exists(target);
    EXPECT_NE(atSource, atTarget) << "moved=" << moved << " code=" << code;
    EXPECT_EQ(moved, atTarget);
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(other, ec);
}

}  // namespace
}  // namespace zlv::core

#endif  // _WIN32
