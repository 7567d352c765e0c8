/*
 * Checks that the program-data and temp folders are absolute paths, and that the local application
 * data folder follows its environment variable at each call. The second test changes the process
 * environment, so it saves the old value and puts it back.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zlv::platform {
namespace {

// No value means the variable is removed; on Windows, setting an empty text does that.
void setVariable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    ::_putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

TEST(KnownFolders, AreAbsoluteExistingFolders) {
    for (const std::filesystem::path& p : {programDataFolder(), tempFolder()}) {
        ASSERT_FALSE(p.empty());
        EXPECT_TRUE(p.is_absolute()) << p.string();
    }
    EXPECT_TRUE(std::filesystem::is_directory(tempFolder()));
}

// The settings file's second home follows the LOCALAPPDATA variable itself;
// without the variable there is none.
TEST(KnownFolders, LocalAppDataIsTheEnvironmentVariable) {
    const char* before = std::getenv("LOCALAPPDATA");
    // Copied at once, because the pointer from getenv may become invalid when the variable is
    // changed.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
#ifdef _WIN32
    const std::string value = "C:\\Shop\\Local";
#else
    const std::string value = "/srv/shop/local";
#endif
    setVariable("LOCALAPPDATA", value);
    EXPECT_EQ(localAppDataFolder(), std::filesystem::path(value));
    setVariable("LOCALAPPDATA", std::nullopt);
    EXPECT_TRUE(localAppDataFolder().empty());
    // The checks above are EXPECTs, so a failed one still reaches this restore.
    setVariable("LOCALAPPDATA", saved);
}

}  // namespace
}  // namespace zlv::platform
