// One bridge per job store and per input folder: the second one is refused
// with the holder's process named; a lock given up, or left by a killed
// process, is free again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/bridge/bridge_locks.h"
#include "core/util/path.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace zlv::app {
namespace {

namespace fs = std::filesystem;

TEST(BridgeLocks, ASecondHolderOfTheStoreOrTheInputFolderIsRefusedWithTheHolderNamed) {
    test::TempDir dir;
    fs::create_directories(dir / "shop" / "in");
    fs::create_directories(dir / "other" / "in");
    BridgeLocks first;
    ASSERT_TRUE(first.acquire(dir / "shop", dir / "shop" / "in").ok);
    EXPECT_TRUE(first.acquire(dir / "shop", dir / "shop" / "in").ok) << "held already: kept";
    EXPECT_TRUE(fs::is_regular_file(dir / "shop" / kJobStoreLockFileName));
    EXPECT_FALSE(fs::exists(dir / "shop" / "in" / kJobStoreLockFileName)) << "nothing written into the shop's folder";
    const std::uint32_t pid = platform::currentProcessId();

    struct Case {
        const char* name;
        fs::path store;
        fs::path input;
        const char* code;
        fs::path named;
    };
    const Case cases[] = {
        {"same store, other input", dir / "shop", dir / "other" / "in", "job_store_in_use", dir / "shop"},
        {"other store, same input", dir / "other", dir / "shop" / "in", "input_folder_in_use", dir / "shop" / "in"},
        {"same input spelt with a trailing separator and a dot", dir / "other", dir / "shop" / "." / "in" / "",
         "input_folder_in_use", dir / "shop" / "." / "in" / ""},
#ifdef _WIN32
        {"same input in other letter case", dir / "other", dir / "SHOP" / "IN", "input_folder_in_use",
         dir / "SHOP" / "IN"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeLocks second;
        const BridgeLockCheck check = second.acquire(c.store, c.input);
        EXPECT_FALSE(check.ok);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(check.code, c.code);
        EXPECT_EQ(check.holderProcessId, pid);
        EXPECT_NE(check.message.find(core::pathToUtf8(c.named)), std::string::npos) << check.message;
        EXPECT_NE(check.message.find("in use by another bridge (process " + std::to_string(pid) + ")"),
                  std::string::npos)
            << check.message;
        EXPECT_EQ(bridgeLockDetail(check), core::pathToUtf8(c.named) + " (process " + std::to_string(pid) + ")");
    }
    // A refused second bridge holds nothing: the store it could lock is free.
    {
        BridgeLocks second;
        EXPECT_FALSE(second.acquire(dir / "other", dir / "shop" / "in").ok);
        BridgeLocks third;
        EXPECT_TRUE(third.acquire(dir / "other", dir / "other" / "in").ok);
    }

    first.release();
    BridgeLocks again;
    EXPECT_TRUE(again.acquire(dir / "shop", dir / "shop" / "in").ok) << "given up: free again";
}

TEST(BridgeLocks, NewFoldersGiveUpTheOldLocks) {
    test::TempDir dir;
    BridgeLocks locks;
    ASSERT_TRUE(locks.acquire(dir / "a", dir / "a" / "in").ok) << "a missing store root is made";
    ASSERT_TRUE(locks.acquire(dir / "b", dir / "b" / "in").ok);
    BridgeLocks other;
    EXPECT_TRUE(other.acquire(dir / "a", dir / "a" / "in").ok);
}

#ifndef _WIN32
// A process killed while it holds both locks leaves them free (the system
// releases them with the process; the Windows build's kill is in the
// program test against zelvane-sim).
TEST(BridgeLocks, LocksOfAKilledProcessAreFreeAgain) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BridgeLocks held;
        const bool ok = held.acquire(dir / "shop", dir / "shop" / "in").ok;
        const char c = ok ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        BridgeLocks second;
        const BridgeLockCheck check = second.acquire(dir / "shop", dir / "shop" / "in");
        EXPECT_EQ(check.code, "job_store_in_use");
        EXPECT_EQ(check.holderProcessId, static_cast<std::uint32_t>(child));
        BridgeLocks third;
        const BridgeLockCheck input = third.acquire(dir / "elsewhere", dir / "shop" / "in");
        EXPECT_EQ(input.code, "input_folder_in_use");
        EXPECT_EQ(input.holderProcessId, static_cast<std::uint32_t>(child));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    BridgeLocks after;
    EXPECT_TRUE(after.acquire(dir / "shop", dir / "shop" / "in").ok);
}
#endif

}  // namespace
}  // namespace zlv::app
