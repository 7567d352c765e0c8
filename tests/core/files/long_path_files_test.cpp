// The program's own file calls in a folder past 260 characters. Natively
// they show the calls keep their meaning; under Wine, which takes plain
// paths past 260 characters, the Windows back end's calls are watched: each
// path past the plain limit reaches the system in its extended-length form.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <mutex>
#include <set>

#include "platform/win32_long_path.h"
#endif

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

// Adds eight names of 48 characters, each with a separator: 8 * 49 = 392 characters on top of the
// base. Each single name stays well below the usual limit of 255, so only the length of the whole
// path is put to the test. Nothing is created here.
fs::path deepFolder(const fs::path& base) {
    fs::path folder = base;
    for (int i = 0; i < 8; ++i) folder /= std::string(48, static_cast<char>('a' + i));
    return folder;
}

// Sorted, because the order of a folder listing is not fixed and callers compare against a fixed
// list. A failed listing is recorded as a test failure at once, so an empty result cannot pass
// unnoticed for an empty folder.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<platform::FolderEntry> entries;
    std::uint32_t code = 0;
    EXPECT_TRUE(platform::listFolderEntries(folder, entries, code)) << code;
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(pathToUtf8(e.name));
    std::sort(names.begin(), names.end());
    return names;
}

// Every kind of file call the program makes, in the folder.
void runEveryFileCall(const fs::path& folder) {
    // The folder checks: created on demand, listed, written, renamed, cleaned.
    const FolderProbeResult probe = probeFolderWritable(folder, true, true, true, true, true);
    // None of the eight levels exists before the probe, so a passing probe has also created them.
    // All calls below depend on that.
    EXPECT_TRUE(probe.ok);
    EXPECT_EQ(classifyPath(folder), kPathFolder);
    EXPECT_TRUE(namesIn(folder).empty()) << "the probe leaves nothing behind";
    std::uint32_t code = 0;
    EXPECT_TRUE(platform::openFolderListing(folder, code)) << code;

    // Records: the flushed and the unflushed atomic writes, and the append.
    const fs::path record = folder / "job.meta";
    std::string error;
    // A failing ASSERT leaves only this function, not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(writeFileAtomically(record, "first\n", error)) << error;
    ASSERT_TRUE(writeFileUnflushed(systemAtomicFileSystem(), record, "second\n", error)) << error;
    // "second\n" already ends in a line feed, so the append adds no line break between the two
    // texts.
    ASSERT_TRUE(appendFileAtomically(record, "third\n", error)) << error;
    std::string content;
    ASSERT_EQ(readWholeFile(record, content), FileReadStatus::Ok);
    EXPECT_EQ(content, "second\nthird\n");

    // Logs and result files: one-shot writes, appends and reads.
    const fs::path log = folder / "logs" / "job.log";
    // The "logs" folder does not exist yet: the first append must create it along with the file,
    // the second must add to that file.
    ASSERT_TRUE(appendTextToFile(pathToUtf8(log), "line\n"));
    ASSERT_TRUE(appendTextToFile(pathToUtf8(log), "line\n"));
    ASSERT_EQ(readWholeFile(log, content), FileReadStatus::Ok);
    // Line ends are brought to LF first, so the check does not depend on which kind the log writer
    // uses.
    EXPECT_EQ(test::withLfLineEnds(content), "line\nline\n");
    const fs::path out = folder / "a.out";
    ASSERT_TRUE(platform::writeFileBytes(out, "0123456789", platform::FileWriteMode::Replace, code)) << code;
    bool more = false;
    // Four of ten bytes are asked for, so the content is cut to "0123" and more reports that the
    // file goes on.
    ASSERT_TRUE(platform::readFileStart(out, 4, content, more, code)) << code;
    EXPECT_EQ(content, "0123");
    EXPECT_TRUE(more);
    bool present = false;
    ASSERT_TRUE(platform::queryEntryPresent(out, present, code));
    EXPECT_TRUE(present);
    EXPECT_TRUE(platform::isRegularFilePath(out));

    // Moves and attributes of the job store.
    const fs::path moved = folder / "moved.out";
    ASSERT_TRUE(platform::moveFileNoReplace(out, moved, code)) << code;
    // Moves the file back to its first name, so both kinds of move are used and the checks below
    // can go on with a.out.
    ASSERT_TRUE(platform::moveWithinVolume(moved, out, code)) << code;
    platform::PathEntryKind kind{};
    ASSERT_TRUE(platform::queryPathEntryKind(out, kind, code)) << code;
    EXPECT_EQ(kind, platform::PathEntryKind::RegularFile);

    // The list is complete, so it also shows that no temporary file and no moved.out stayed
    // behind.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.out", "job.meta", "logs"}));
    // Removes the deepest folder with everything in it, including the files in "logs"; the seven
    // levels above it stay for TempDir.
    EXPECT_TRUE(platform::removeTree(folder, code)) << code;
    EXPECT_FALSE(platform::pathExists(folder));
}

TEST(LongPathFiles, EveryFileCallOfTheProgramWorksInAFolderPast260Characters) {
    test::TempDir dir;
    const fs::path folder = deepFolder(dir.path());
    // Guards the test itself: 392 characters come from deepFolder, the rest from the base. A
    // shorter path could slip under the limit and prove nothing.
    ASSERT_GT(folder.native().size(), 400u);
    runEveryFileCall(folder);
}

#ifdef _WIN32
// Wine accepts plain paths past 260 characters, so the test above would pass
// there without the extended-length form. This one watches what the Windows
// back end hands to the system: the program's own import table entries of
// the Win32 file functions are pointed at recorders for the test's length,
// and every path past 247 characters must carry "\\?\".
namespace watch {

std::mutex g_mutex;
// These two lists belong together by index: g_functions[i] is the function that was called with
// g_paths[i]. They may only be extended together and under the mutex, as file calls can come from
// several threads.
std::vector<std::wstring> g_paths;
std::vector<std::string> g_functions;

void record(const char* function, LPCWSTR path) {
    // A null path has nothing to record. The watched function still passes it on, so the caller
    // gets the system's own answer.
    if (path == nullptr) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_paths.emplace_back(path);
    g_functions.emplace_back(function);
}

// Points the import of `name` in this program at `replacement`; the original
// goes to *original. False when the program does not import it.
bool patchImport(const char* name, void* replacement, void** original) {
    // A null name gives the running program itself. Only its own import table is changed, so calls
    // that other loaded modules make are not seen.
    auto* base = reinterpret_cast<unsigned char*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool patched = false;
    // The import table has one descriptor per imported library and ends with one whose Name is 0.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        // Once the program is loaded, the FirstThunk list holds function addresses, while the
        // OriginalFirstThunk list still holds the names. The names are therefore read from the
        // second, with the first as fallback when there is none.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        // Runs in step with names: the slot at the same position holds the address that the
        // program calls through.
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // A function imported by number has no name entry; reading one would follow a value
            // that is not an address.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            // The page with the slot may be read-only, so it is made writable for this one change
            // and then gets its old protection back.
            DWORD protection = 0;
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            // The address must be kept before the slot is changed: a recorder calls on through it
            // and would otherwise jump to null. When a hook is undone there is nothing to keep,
            // and original is null.
            if (original != nullptr) *original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            patched = true;
        }
    }
    return patched;
}

// Makes three things for each function: its pointer type, a pointer to the real function, and a
// recorder with the same signature and calling convention that notes the path and calls on. It
// notes one path only, so MoveFileExW records its second path inside its argument list: the comma
// expression records q and then yields p.
#define ZLV_WATCH(name, ret, params, args, path) \
    using name##Fn = ret(WINAPI*) params;        \
    name##Fn real##name = nullptr;               \
    ret WINAPI watched##name params {            \
        record(#name, path);                     \
        return real##name args;                  \
    }
ZLV_WATCH(CreateFileW, HANDLE, (LPCWSTR p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD c, DWORD f, HANDLE t),
          (p, a, s, sa, c, f, t), p)
ZLV_WATCH(DeleteFileW, BOOL, (LPCWSTR p), (p), p)
ZLV_WATCH(GetFileAttributesW, DWORD, (LPCWSTR p), (p), p)
ZLV_WATCH(SetFileAttributesW, BOOL, (LPCWSTR p, DWORD a), (p, a), p)
ZLV_WATCH(CreateDirectoryW, BOOL, (LPCWSTR p, LPSECURITY_ATTRIBUTES sa), (p, sa), p)
ZLV_WATCH(RemoveDirectoryW, BOOL, (LPCWSTR p), (p), p)
ZLV_WATCH(FindFirstFileExW, HANDLE, (LPCWSTR p, FINDEX_INFO_LEVELS l, LPVOID d, FINDEX_SEARCH_OPS o, LPVOID f, DWORD x),
          (p, l, d, o, f, x), p)
ZLV_WATCH(MoveFileExW, BOOL, (LPCWSTR p, LPCWSTR q, DWORD f), ((record("MoveFileExW", q), p), q, f), p)
#undef ZLV_WATCH

struct Hook {
    const char* name;
    void* replacement;
    // Points at the matching real function pointer, which stays null until the import has been
    // patched.
    void** original;
};
#define ZLV_HOOK(name) \
    Hook { #name, reinterpret_cast < void*>(&watched##name), reinterpret_cast < void**>(&real##name) }
const Hook kHooks[] = {ZLV_HOOK(CreateFileW),        ZLV_HOOK(DeleteFileW),      ZLV_HOOK(GetFileAttributesW),
                       ZLV_HOOK(SetFileAttributesW), ZLV_HOOK(CreateDirectoryW), ZLV_HOOK(RemoveDirectoryW),
                       ZLV_HOOK(FindFirstFileExW),   ZLV_HOOK(MoveFileExW)};
#undef ZLV_HOOK

// While it lives, the Win32 file functions are watched.
class Watching {
public:
    // EXPECT is used because an ASSERT returns from the function, which a constructor does not
    // allow. A function that the program does not import is thus a test failure, not a silent gap.
    Watching() {
        for (const Hook& h : kHooks) EXPECT_TRUE(patchImport(h.name, h.replacement, h.original)) << h.name;
    }
    ~Watching() {
        for (const Hook& h : kHooks) {
            // A pointer that is still null means the patch never took place; writing it back would
            // put null into the table.
            if (*h.original != nullptr) patchImport(h.name, *h.original, nullptr);
        }
    }
};

}  // namespace watch

TEST(LongPathFiles, EveryPathPastTheLimitReachesTheSystemInItsExtendedForm) {
    test::TempDir dir;
    const fs::path folder = deepFolder(dir.path());
    {
        // The inner block ends the watching before the results are read. The TempDir lives outside
        // it, so its own creation and removal are not recorded.
        watch::Watching watching;
        runEveryFileCall(folder);
    }
    // Holds only functions that received a long path. SetFileAttributesW is hooked as well but is
    // not in the expected set, so a long path reaching it would also fail the comparison.
    std::set<std::string> longCalls;
    for (std::size_t i = 0; i < watch::g_paths.size(); ++i) {
        const std::wstring& path = watch::g_paths[i];
        // Short paths may go to the system as they are; the extended form is required only past
        // the limit.
        if (path.size() <= platform::kWin32PlainPathLimit) continue;
        longCalls.insert(watch::g_functions[i]);
        EXPECT_EQ(path.rfind(L"\\\\?\\", 0), 0u) << watch::g_functions[i] << ": " << pathToUtf8(fs::path(path));
    }
    // Each function was seen with a long path: the watch itself works.
    EXPECT_EQ(longCalls, (std::set<std::string>{"CreateDirectoryW", "CreateFileW", "DeleteFileW", "FindFirstFileExW",
                                                "GetFileAttributesW", "MoveFileExW", "RemoveDirectoryW"}));
}
#endif

TEST(LongPathFiles, ReadsAndWritesKeepTheirMeaning) {
    test::TempDir dir;
    const fs::path file = dir / "a.txt";
    std::uint32_t code = 0;
    // The results start with the opposite of what is expected, here and for the later flags, so a
    // call that forgets to set them is noticed.
    bool opened = true;
    std::string content = "old";
    EXPECT_FALSE(platform::readFileBytes(file, content, opened, code));
    EXPECT_FALSE(opened);
    // Either code will do: the systems may report a missing file as file not found or as path not
    // found.
    EXPECT_TRUE(code == 2 || code == 3) << code;
    EXPECT_FALSE(platform::readFileBytes(dir.path(), content, opened, code)) << "a folder is no file";
    EXPECT_FALSE(opened);

    // Append on a missing file creates it; the second call then adds at the end.
    ASSERT_TRUE(platform::writeFileBytes(file, "abc", platform::FileWriteMode::Append, code));
    ASSERT_TRUE(platform::writeFileBytes(file, "def", platform::FileWriteMode::Append, code));
    ASSERT_TRUE(platform::readFileBytes(file, content, opened, code));
    EXPECT_EQ(content, "abcdef");
    // Replace must cut the old six bytes off: if it only wrote over the start, the file would hold
    // "xbcdef".
    ASSERT_TRUE(platform::writeFileBytes(file, "x", platform::FileWriteMode::Replace, code));
    std::vector<std::string> pieces;
    // The file is shorter than one piece of 2 bytes, so a single short piece is expected and no
    // empty one after it.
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
    // A missing folder on the way is a valid answer, "not present", and not a failure of the
    // query.
    ASSERT_TRUE(platform::queryEntryPresent(dir / "missing" / "b.txt", present, code));
    EXPECT_FALSE(present);
    EXPECT_FALSE(platform::openFolderListing(dir / "missing", code));
    EXPECT_FALSE(platform::openFolderListing(file, code)) << "a file is no folder";
}

}  // namespace
}  // namespace zlv::core
