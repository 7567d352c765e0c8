// One bridge per job store and per input folder: the second one is refused
// with the holder's process named; a lock given up, or left by a killed
// process, is free again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/bridge/bridge_locks.h"
#include "core/jobstore/job_store_fs.h"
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

#ifdef _WIN32
// A drive letter for the folder itself, as "subst" makes one; empty when none
// is free or the system refuses or cannot open the folder through it. The
// letters P to T are the ones the Wine scripts map in the shared prefix
// while this test may run beside them (a letter one of them maps a moment
// after the look below would open its folder, not this one).
std::wstring substDrive(const fs::path& folder) {
    for (wchar_t letter = L'U'; letter <= L'Y'; ++letter) {
        const std::wstring drive = std::wstring(1, letter) + L":";
        wchar_t target[1024];
        if (::QueryDosDeviceW(drive.c_str(), target, 1024) != 0) continue;
        if (!::DefineDosDeviceW(0, drive.c_str(), folder.wstring().c_str())) continue;
        // Wine makes the name but opens nothing through it (its drive
        // letters are links in the prefix: the program test maps one).
        if (::GetFileAttributesW((drive + L"\\").c_str()) != INVALID_FILE_ATTRIBUTES) return drive;
        ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
        return {};
    }
    return {};
}
#endif

// The input folder is known by what the system knows it by: every other
// spelling of one folder is the same lock, another folder is not.
TEST(BridgeLocks, EverySpellingOfOneInputFolderIsOneLock) {
    test::TempDir dir;
    const fs::path in = dir / "shop" / "in";
    fs::create_directories(in);
    fs::create_directories(dir / "shop" / "other");
    BridgeLocks first;
    ASSERT_TRUE(first.acquire(dir / "store-1", in).ok);

    std::vector<std::pair<std::string, fs::path>> spellings = {
        {"through a sibling and ..", dir / "shop" / "other" / ".." / "in"},
        {"with . and a trailing separator", dir / "shop" / "." / "in" / ""},
    };
    std::error_code ec;
    fs::create_directory_symlink(in, dir / "link-to-in", ec);
    if (!ec) spellings.emplace_back("a link to it", dir / "link-to-in");
    fs::create_directory_symlink(dir / "shop", dir / "link-to-shop", ec);
    if (!ec) spellings.emplace_back("below a link to its parent", dir / "link-to-shop" / "in");
#ifdef _WIN32
    spellings.emplace_back("in other letter case", dir / "SHOP" / "IN");
    spellings.emplace_back("extended-length", fs::path(L"\\\\?\\" + fs::absolute(in).wstring()));
    wchar_t shortName[1024];
    if (const DWORD n = ::GetShortPathNameW(in.wstring().c_str(), shortName, 1024); n != 0 && n < 1024) {
        spellings.emplace_back("its 8.3 name", fs::path(shortName));
    }
    const std::wstring drive = substDrive(in);
    if (!drive.empty()) spellings.emplace_back("a drive letter for the folder", fs::path(drive + L"\\"));
#endif
    for (const auto& [name, spelling] : spellings) {
        SCOPED_TRACE(name + ": " + core::pathToUtf8(spelling));
        BridgeLocks second;
        const BridgeLockCheck check = second.acquire(dir / "store-2", spelling);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.code, "input_folder_in_use") << check.message;
        EXPECT_EQ(check.holderProcessId, platform::currentProcessId());
    }
#ifdef _WIN32
    if (!drive.empty()) ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
#endif
    // Another folder, also one beside it, is free.
    BridgeLocks other;
    EXPECT_TRUE(other.acquire(dir / "store-2", dir / "shop" / "other").ok);

    // A folder that is not there yet is locked below its nearest parent:
    // through a link to that parent it is the same lock.
    BridgeLocks missing;
    ASSERT_TRUE(missing.acquire(dir / "store-3", dir / "shop" / "later").ok);
    if (fs::exists(dir / "link-to-shop")) {
        BridgeLocks again;
        EXPECT_EQ(again.acquire(dir / "store-4", dir / "link-to-shop" / "later").code, "input_folder_in_use");
    }
}

#ifndef _WIN32
// A bind mount of the input folder is the same folder. Mounting needs a
// mount namespace of its own: where the test may not make one, it says so.
TEST(BridgeLocks, ABindMountOfTheInputFolderIsTheSameLock) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "mounted");
    BridgeLocks first;
    ASSERT_TRUE(first.acquire(dir / "store-1", dir / "in").ok);
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 's';
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount((dir / "in").c_str(), (dir / "mounted").c_str(), nullptr, MS_BIND, nullptr) == 0) {
            BridgeLocks second;
            c = second.acquire(dir / "store-2", dir / "mounted").code == "input_folder_in_use" ? 'y' : 'n';
        }
        [[maybe_unused]] const ssize_t n = ::write(answer[1], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(answer[0], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(answer[0]);
    ::close(answer[1]);
    if (c == 's') GTEST_SKIP() << "no bind mount can be made here (no mount namespace of the test's own)";
    EXPECT_EQ(c, 'y') << "the bind mount was taken for another folder";
}
#endif

TEST(BridgeLocks, NewFoldersGiveUpTheOldLocks) {
    test::TempDir dir;
    BridgeLocks locks;
    ASSERT_TRUE(locks.acquire(dir / "a", dir / "a" / "in").ok) << "a missing store root is made";
    ASSERT_TRUE(locks.acquire(dir / "b", dir / "b" / "in").ok);
    BridgeLocks other;
    EXPECT_TRUE(other.acquire(dir / "a", dir / "a" / "in").ok);
}

// The store's root and lock file are made through the injected file system:
// failing its Nth call, for every N, refuses the start with the cause named
// and leaves nothing held, so that the next bridge takes both locks.
class FailNthStoreFs final : public core::PlatformJobStoreFileSystem {
public:
    explicit FailNthStoreFs(int failAt) : failAt_(failAt) {}
    int calls = 0;
    std::uint32_t entryKind(const fs::path& path, core::JobStoreEntryKind& kind) override {
        return fail() ? 5 : PlatformJobStoreFileSystem::entryKind(path, kind);
    }
    std::uint32_t createDirectories(const fs::path& path) override {
        return fail() ? 5 : PlatformJobStoreFileSystem::createDirectories(path);
    }
    platform::ProcessLockResult lockFileExclusively(const fs::path& file) override {
        if (!fail()) return PlatformJobStoreFileSystem::lockFileExclusively(file);
        platform::ProcessLockResult refused;
        refused.errorCode = 5;
        return refused;
    }

private:
    bool fail() { return ++calls == failAt_; }
    int failAt_;
};

TEST(BridgeLocks, AFailedStoreCallAtAnyPointRefusesTheStartAndHoldsNothing) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    int refusals = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        const fs::path root = dir / ("store" + std::to_string(n)) / "deeper";
        FailNthStoreFs faults(n);
        BridgeLocks locks(faults);
        const BridgeLockCheck check = locks.acquire(root, dir / "in");
        if (faults.calls < n) {  // every call has been failed once
            EXPECT_TRUE(check.ok);
            EXPECT_TRUE(fs::is_regular_file(root / kJobStoreLockFileName));
            break;
        }
        ++refusals;
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.code, "job_store_lock_failed");
        EXPECT_EQ(check.path, root);
        EXPECT_NE(check.message.find(core::pathToUtf8(root)), std::string::npos) << check.message;
        EXPECT_FALSE(locks.held());
        BridgeLocks next;
        EXPECT_TRUE(next.acquire(root, dir / "in").ok) << "nothing was left held";
    }
    EXPECT_EQ(refusals, 3) << "the look for the root, its making and the lock file";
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
