/*
 * Checks path conversion to and from UTF-8, the resolving of configured paths against a base
 * folder, and comparison that ignores letter case. Resolving trims the text, joins a relative path
 * to the base and tidies dots and separators; comparison works on a normalised form. Windows and
 * POSIX have their own cases, because roots and separators differ.
 */
#include "core/util/path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;

TEST(Path, Utf8RoundTripsThroughPaths) {
    // The literal is split before "coal" because c is a hex digit and would otherwise be read as
    // part of the \x98 escape.
    const std::string name =
        "\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB/\xC8\x98"
        "coal\xC4\x83";  // Журнал/Școală
    EXPECT_EQ(pathToUtf8(utf8ToPath(name)), name);
    EXPECT_EQ(pathToUtf8(fs::path()), "");
}

TEST(Path, ExecutableFolderIsTheProgramsFolder) {
    const fs::path exe = platform::executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(executableFolder(), exe.parent_path());
}

TEST(Path, ResolveTrimsAndIgnoresBlankTexts) {
    EXPECT_TRUE(resolveConfiguredPath(" \t ", "base").empty());
    EXPECT_TRUE(resolveConfiguredPath("", "base").empty());
    // With an empty base, the trimmed text stays relative.
    EXPECT_EQ(resolveConfiguredPath(" logs\r\n", fs::path()), fs::path("logs"));
    EXPECT_EQ(resolveAgainstExecutableFolder("logs"), (executableFolder() / "logs").lexically_normal());
}

#if defined(_WIN32)

TEST(PathWindows, ResolveFollowsWindowsRules) {
    struct Case {
        const char* text;
        const wchar_t* base;
        const wchar_t* expected;
    };
    // A relative text is joined to the base first and then tidied, so ..\data under C:\app\bin
    // gives C:\app\data. A text with its own drive or share ignores the base. A trailing separator
    // is kept here, although comparison drops it.
    const Case cases[] = {
        {" logs ", L"C:\\app", L"C:\\app\\logs"},
        {"..\\data", L"C:\\app\\bin", L"C:\\app\\data"},
        {"D:\\x\\.\\y", L"C:\\app", L"D:\\x\\y"},
        {"D:/x//y/../z", L"C:\\app", L"D:\\x\\z"},
        {"\\\\server\\share\\in", L"C:\\app", L"\\\\server\\share\\in"},
        {"//server/share/./a/../in", L"C:\\app", L"\\\\server\\share\\in"},
        // ".." stops at the share, as it does at a drive root.
        {"\\\\server\\share\\..\\in", L"C:\\app", L"\\\\server\\share\\in"},
        {"\\\\server\\share\\a\\..\\..\\..\\in\\", L"C:\\app", L"\\\\server\\share\\in\\"},
        {"\\\\server\\share\\a\\..", L"C:\\app", L"\\\\server\\share\\"},
        {"\\root\\in", L"C:\\app", L"C:\\root\\in"},  // keeps only the base's drive
        {"in/sub", L"", L"in\\sub"},
        {"E:\\", L"C:\\app", L"E:\\"},
    };
    for (const Case& c : cases) {
        // Compared as strings, because path equality on Windows treats both slashes alike and
        // would hide a separator that was not converted.
        EXPECT_EQ(resolveConfiguredPath(c.text, fs::path(c.base)).wstring(), std::wstring(c.expected)) << c.text;
    }
}

TEST(PathWindows, CaseInsensitiveComparison) {
    EXPECT_TRUE(pathsEqualIgnoringCase(fs::path(L"C:\\App\\Logs\\"), fs::path(L"c:/app/logs")));
    EXPECT_TRUE(pathsEqualIgnoringCase(fs::path(L"C:\\a\\.\\b\\..\\c"), fs::path(L"C:\\A\\C")));
    EXPECT_FALSE(pathsEqualIgnoringCase(fs::path(L"C:\\"), fs::path(L"C:")));
    EXPECT_FALSE(pathsEqualIgnoringCase(fs::path(L"C:\\app"), fs::path(L"C:\\app2")));
    // Cyrillic letters fold too: C:\Касса and c:\КАССА.
    EXPECT_TRUE(pathsEqualIgnoringCase(fs::path(L"C:\\\u041A\u0430\u0441\u0441\u0430"),
                                       fs::path(L"c:\\\u041A\u0410\u0421\u0421\u0410")));
    EXPECT_TRUE(pathsEqualIgnoringCase(fs::path(L"\\\\Server\\Share\\In\\"), fs::path(L"//server/share/in")));
    // Two leading separators mark a network share and one marks the root of the current drive, so
    // they must not be merged.
    EXPECT_FALSE(pathsEqualIgnoringCase(fs::path(L"\\\\server\\share"), fs::path(L"\\server\\share")));
    EXPECT_EQ(normalizePathForComparison(fs::path(L"C:\\")), "C:/");
    EXPECT_EQ(normalizePathForComparison(fs::path(L"C:\\x\\y\\\\")), "C:/x/y");
}

#else

// An absolute text ignores the base, doubled slashes collapse, and with an empty base the result
// stays relative.
TEST(PathPosix, ResolveFollowsPosixRules) {
    EXPECT_EQ(resolveConfiguredPath(" logs ", "/srv/app"), fs::path("/srv/app/logs"));
    EXPECT_EQ(resolveConfiguredPath("../data", "/srv/app/bin"), fs::path("/srv/app/data"));
    EXPECT_EQ(resolveConfiguredPath("/x/./y//z", "/srv/app"), fs::path("/x/y/z"));
    EXPECT_EQ(resolveConfiguredPath("a/b/../c", ""), fs::path("a/c"));
}

TEST(PathPosix, CaseInsensitiveComparison) {
    EXPECT_TRUE(pathsEqualIgnoringCase("/Srv/App/Logs/", "/srv/app/logs"));
    EXPECT_TRUE(pathsEqualIgnoringCase("/srv/./a/../B", "/srv/b"));
    // The whole path must match; a common beginning is not enough.
    EXPECT_FALSE(pathsEqualIgnoringCase("/srv/app", "/srv/app2"));
    EXPECT_TRUE(pathsEqualIgnoringCase("/\xD0\x9A\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0",    // /Касса
                                       "/\xD0\x9A\xD0\x90\xD0\xA1\xD0\xA1\xD0\x90"));  // /КАССА
    // The first letter differs only in its second UTF-8 byte, 99 against 98, so folding ASCII
    // letters alone would leave the paths unequal.
    EXPECT_TRUE(
        pathsEqualIgnoringCase("/\xC8\x99"
                               "coal\xC4\x83",
                               "/\xC8\x98"
                               "COAL\xC4\x82"));  // școală
    // The root is nothing but its separator, so it is kept, while /x/y// loses both trailing ones.
    EXPECT_EQ(normalizePathForComparison("/"), "/");
    EXPECT_EQ(normalizePathForComparison("/x/y//"), "/x/y");
}

#endif

// An empty path equals another empty one and nothing else here, whichever side it stands on.
TEST(Path, EmptyPathsCompare) {
    EXPECT_TRUE(pathsEqualIgnoringCase(fs::path(), fs::path()));
    EXPECT_FALSE(pathsEqualIgnoringCase(fs::path(), fs::path("a")));
    EXPECT_FALSE(pathsEqualIgnoringCase(fs::path("a"), fs::path()));
}

}  // namespace
}  // namespace zlv::core
