// What a path offers a file about to be written there, and whether the file
// system takes the path's length.

#include "core/files/output_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "core/util/path.h"
#include "platform/path_kind.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;

// Each case puts one kind of entry at the same name, r.out, and compares the reason given for not
// writing there. An empty reason means that the path can be used, whether it is free or already
// holds a file.
TEST(OutputTarget, WhatLiesAtThePath) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;  // "" when a file can be written there
    };
    std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}, ""},
        {"a regular file", [](const fs::path& p) { test::writeFileBytes(p, "EARLIER"); }, ""},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "it is a folder"},
    };
#ifndef _WIN32
    // Links are judged by what they lead to: this one is accepted like the file behind it, and the
    // link to a folder below gets the folder's reason.
    cases.push_back({"a link to a file",
                     [](const fs::path& p) {
                         test::writeFileBytes(p.parent_path() / "target", "x");
                         fs::create_symlink(p.parent_path() / "target", p);
                     },
                     ""});
    // Nothing creates "gone". A plain existence check follows the link and finds nothing, so this
    // case keeps a dangling link apart from a free path.
    cases.push_back({"a link that points nowhere",
                     [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); },
                     "it is a link that points nowhere"});
    cases.push_back({"a link to a folder",
                     [](const fs::path& p) {
                         fs::create_directories(p.parent_path() / "folder");
                         fs::create_directory_symlink(p.parent_path() / "folder", p);
                     },
                     "it is a folder"});
    // A failed ASSERT inside one of these lambdas returns from the lambda alone; the loop still
    // goes on to its own expectation.
    cases.push_back({"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                     "it is not a regular file (a device, a pipe or a socket)"});
    cases.push_back({"a socket",
                     [](const fs::path& p) {
                         // It is bind that creates the entry in the file system. Closing the
                         // descriptor leaves that entry behind, so the check still finds a socket
                         // at the path.
                         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         // Strictly less, so that the zeroed structure keeps a terminating null
                         // after the copied path, which copy does not add.
                         ASSERT_LT(p.native().size(), sizeof address.sun_path);
                         p.native().copy(address.sun_path, p.native().size());
                         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                         ::close(s);
                     },
                     "it is not a regular file (a device, a pipe or a socket)"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no entry or link target from an earlier one is in the
        // way.
        test::TempDir dir;
        const fs::path path = dir / "r.out";
        c.make(path);
        EXPECT_EQ(nonFileEntryReason(path), c.reason);
    }
#ifndef _WIN32
    EXPECT_EQ(nonFileEntryReason("/dev/null"), "it is not a regular file (a device, a pipe or a socket)");
#endif
}

TEST(OutputTarget, ThePathsLength) {
    test::TempDir dir;
    const std::string base = pathToUtf8(dir.path());
    // The limit applies to each name in the path, not just the last: 255 characters pass, 256 do
    // not, even as a folder in the middle. None of these entries is created first.
    EXPECT_EQ(pathLengthReason(dir / std::string(255, 'n')), "");
    EXPECT_EQ(pathLengthReason(dir / std::string(256, 'n')), "a name in it is longer than 255 characters");
    EXPECT_EQ(pathLengthReason(dir / std::string(256, 'n') / "r.out"), "a name in it is longer than 255 characters");
    // A relative path counts from the current folder.
    EXPECT_EQ(pathLengthReason(std::string(256, 'n')), "a name in it is longer than 255 characters");
    // The whole path as the file functions get it (on Windows with the
    // extended form's prefix): up to the system's limit, not a unit more.
    const std::string sample = base + "/" + std::string(250, 's') + "/" + std::string(250, 's');
    // What the system form adds to a path, measured on a sample of more than 500 units and then
    // taken off the limit, so that the lengths below can be counted on the plain path.
    const std::size_t prefix = platform::systemPathUnits(utf8ToPath(sample)) - utf8ToPath(sample).native().size();
    const std::size_t limit = platform::pathUnitLimit() - prefix;
    // Grows by 201 units at a time and stops 1 to 201 short of the limit, which leaves the last
    // name at most 200 long. With a limit of 1000 and a base of 20, the path reaches 824 and the
    // last name gets 175.
    std::string path = base;
    while (path.size() + 201 < limit) path += "/" + std::string(200, 'd');
    const std::string fits = path + "/" + std::string(limit - path.size() - 1, 'f');
    EXPECT_EQ(pathLengthReason(utf8ToPath(fits)), "");
    // One more letter makes the last name 201 at most, still a valid name, so the total length
    // alone can be the cause. The reported count includes the prefix, hence the system limit plus
    // one.
    const std::string tooLong = fits + "f";
    EXPECT_EQ(pathLengthReason(utf8ToPath(tooLong)),
              "the path is " + std::to_string(platform::pathUnitLimit() + 1) + " characters long, more than the " +
                  std::to_string(platform::pathUnitLimit()) + " the system takes");
}

}  // namespace
}  // namespace zlv::core
