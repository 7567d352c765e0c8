#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zlv::platform {
namespace {

TEST(KnownFolders, AreAbsoluteExistingFolders) {
    for (const std::filesystem::path& p : {localAppDataFolder(), programDataFolder(), tempFolder()}) {
        ASSERT_FALSE(p.empty());
        EXPECT_TRUE(p.is_absolute()) << p.string();
    }
    EXPECT_TRUE(std::filesystem::is_directory(tempFolder()));
}

}  // namespace
}  // namespace zlv::platform
