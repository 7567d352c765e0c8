#pragma once
// A job-store file system for tests that fails the Nth call or stops
// ("crashes") at a chosen call, and the check that a job exists exactly once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files/atomic_file.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_fs.h"
#include "core/util/clock.h"
#include "core/util/path.h"
#include "platform/file_tree.h"
#include "tests/support/test_support.h"

namespace zlv::test {

// Thrown to stop an operation as a crash would: nothing after it runs.
struct SimulatedCrash {};

// Counts every call, those inside atomic writes included (createNew, write,
// flush, close, replace, remove), and passes it to the real file system
// unless it is the one chosen to fail or to crash.
class FaultFs final : public core::JobStoreFileSystem, public core::AtomicFileSystem {
public:
    int failAt = 0;                // 1-based call that fails; 0 = none
    int crashAt = 0;               // 1-based call before which the "process" stops
    std::string crashAfterName;    // stop right after this call has run ...
    int crashAfterOccurrence = 1;  // ... for the nth time
    std::string failName;          // or: the first call of this name fails ...
    int failOccurrence = 1;        // ... the nth one
    std::uint32_t failCode = 112;  // ERROR_DISK_FULL
    // Every move to a free name goes as across volumes, in the system's
    // steps, each a call of its own: "moveFileNoReplace" (the call itself),
    // "move.copy" to a temporary file beside the target, "move.rename" of
    // the copy into place and "move.delete" of the source.
    bool crossVolume = false;
    int calls = 0;
    std::vector<std::string> log;

    FaultFs() : real_(static_cast<core::AtomicFileSystem&>(*this)) {}

    std::uint32_t moveFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return run("moveFile", [&] { return real_.moveFile(a, b); });
    }
    bool writeFileAtomically(const std::filesystem::path& p, std::string_view content, std::string& error) override {
        // Not counted itself: its steps are.
        return core::writeFileAtomically(static_cast<core::AtomicFileSystem&>(*this), p, content, error);
    }
    std::uint32_t removeAll(const std::filesystem::path& p) override {
        return run("removeAll", [&] { return real_.removeAll(p); });
    }
    std::uint32_t moveFileNoReplace(const std::filesystem::path& a, const std::filesystem::path& b) override {
        if (crossVolume) return moveAcrossVolumes(a, b);
        return run("moveFileNoReplace", [&] { return real_.moveFileNoReplace(a, b); });
    }
    std::uint32_t removeFile(const std::filesystem::path& p) override {
        return run("removeFile", [&] { return real_.removeFile(p); });
    }
    std::uint32_t createDirectories(const std::filesystem::path& p) override {
        return run("createDirectories", [&] { return real_.createDirectories(p); });
    }
    std::uint32_t entryKind(const std::filesystem::path& p, core::JobStoreEntryKind& kind) override {
        return run("entryKind", [&] { return real_.entryKind(p, kind); });
    }
    // Counted as the entryKind it answers for.
    std::uint32_t entryPresent(const std::filesystem::path& p, bool& present) override {
        return run("entryKind", [&] { return real_.entryPresent(p, present); });
    }
    std::uint32_t listFolder(const std::filesystem::path& p, std::vector<core::JobStoreDirEntry>& entries) override {
        return run("listFolder", [&] { return real_.listFolder(p, entries); });
    }
    std::uint32_t readFile(const std::filesystem::path& p, std::string& content) override {
        return run("readFile", [&] { return real_.readFile(p, content); });
    }
    std::uint32_t fileStamp(const std::filesystem::path& p, core::JobStoreFileStamp& stamp) override {
        return run("fileStamp", [&] { return real_.fileStamp(p, stamp); });
    }
    std::uint32_t probeExclusiveOpen(const std::filesystem::path& p) override {
        return run("probeExclusiveOpen", [&] { return real_.probeExclusiveOpen(p); });
    }
    std::uint32_t sameObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same) override {
        return run("sameObject", [&] { return real_.sameObject(a, b, same); });
    }

    // The atomic writer's steps.
    bool createNew(const std::filesystem::path& p, core::AtomicFileHandle& h, std::uint32_t& code) override {
        return runBool("atomic.createNew", code, [&] {
            const bool ok = sys().createNew(p, h, code);
            if (ok) open_.insert(h);
            return ok;
        });
    }
    bool write(core::AtomicFileHandle h, const unsigned char* d, std::size_t n, std::uint32_t& code) override {
        return runBool("atomic.write", code, [&] { return sys().write(h, d, n, code); });
    }
    bool flush(core::AtomicFileHandle h, std::uint32_t& code) override {
        return runBool("atomic.flush", code, [&] { return sys().flush(h, code); });
    }
    bool close(core::AtomicFileHandle h, std::uint32_t& code) override {
        // A failing close still releases the handle, as the systems do.
        const bool proceed = step("atomic.close");
        open_.erase(h);
        if (!proceed) {
            std::uint32_t ignored = 0;
            sys().close(h, ignored);
            code = failCode;
            return false;
        }
        const bool ok = sys().close(h, code);
        after("atomic.close");
        return ok;
    }
    bool replace(const std::filesystem::path& a, const std::filesystem::path& b, std::uint32_t& code) override {
        return runBool("atomic.replace", code, [&] { return sys().replace(a, b, code); });
    }
    bool remove(const std::filesystem::path& p, std::uint32_t& code) override {
        return runBool("atomic.remove", code, [&] { return sys().remove(p, code); });
    }

    // A crashed process holds no handles.
    ~FaultFs() override { releaseHandles(); }

private:
    core::PlatformJobStoreFileSystem real_;
    std::set<core::AtomicFileHandle> open_;
    std::map<std::string, int> seen_;
    std::map<std::string, int> failSeen_;
    std::uint64_t copies_ = 0;

    static core::AtomicFileSystem& sys() { return core::systemAtomicFileSystem(); }

    std::uint32_t moveAcrossVolumes(const std::filesystem::path& a, const std::filesystem::path& b) {
        if (!step("moveFileNoReplace")) return failCode;
        bool present = true;
        if (const std::uint32_t code = real_.entryPresent(b, present); code != 0 || present) {
            return code != 0 ? code : 80;  // ERROR_FILE_EXISTS
        }
        const std::filesystem::path copy = platform::moveTemporaryPath(b, 1, ++copies_);
        std::error_code ec;
        if (!step("move.copy")) return failCode;
        std::filesystem::copy_file(a, copy, ec);
        if (ec) return 5;
        after("move.copy");
        if (!step("move.rename")) {
            std::filesystem::remove(copy, ec);
            return failCode;
        }
        if (const std::uint32_t code = real_.moveFileNoReplace(copy, b); code != 0) {
            std::filesystem::remove(copy, ec);
            return code;
        }
        after("move.rename");
        if (!step("move.delete")) {
            // A file in two places is not a move: the copy goes again.
            std::filesystem::remove(b, ec);
            return failCode;
        }
        const std::uint32_t code = real_.removeFile(a);
        if (code != 0) std::filesystem::remove(b, ec);
        after("move.delete");
        return code;
    }

    void releaseHandles() {
        for (const auto h : open_) {
            std::uint32_t ignored = 0;
            sys().close(h, ignored);
        }
        open_.clear();
    }
    [[noreturn]] void crash() {
        releaseHandles();
        throw SimulatedCrash{};
    }
    // False: this call fails.
    bool step(const std::string& name) {
        ++calls;
        log.push_back(name);
        if (crashAt == calls) crash();
        if (!failName.empty() && name == failName && ++failSeen_[name] == failOccurrence) return false;
        return failAt != calls;
    }
    void after(const std::string& name) {
        if (!crashAfterName.empty() && name == crashAfterName && ++seen_[name] == crashAfterOccurrence) crash();
    }
    template <typename Call>
    std::uint32_t run(const std::string& name, Call&& call) {
        if (!step(name)) return failCode;
        const std::uint32_t code = call();
        after(name);
        return code;
    }
    template <typename Call>
    bool runBool(const std::string& name, std::uint32_t& code, Call&& call) {
        if (!step(name)) {
            code = failCode;
            return false;
        }
        const bool ok = call();
        after(name);
        return ok;
    }
};

// A scratch input folder (with its default error folder) and store root.
struct StoreFolders {
    TempDir dir;
    std::filesystem::path in = dir / "in";
    std::filesystem::path root = dir / "store";
    std::filesystem::path errors = dir / "in" / "error";
    StoreFolders() { std::filesystem::create_directories(in); }

    // Writes the job file into the input folder and claims it.
    core::JobClaimResult claim(const std::string& name, const std::string& content,
                               const core::Clock& clock = core::systemClock()) {
        writeFileBytes(in / name, content);
        return core::claimInputFile(in / name, root, "", core::jobStoreFileSystem(), clock);
    }
};

// Every place a job file may lie: files of the input folder and of its
// error folder, and payloads of job folders in both areas.
struct JobCopies {
    std::vector<std::filesystem::path> loose;    // input or destination folders
    std::vector<std::filesystem::path> inStore;  // job folders
    std::size_t total() const { return loose.size() + inStore.size(); }
};

// skipTemporaries: a temporary file of the program (a move's copy not yet
// renamed into place) is no copy of the job.
inline void collectByContent(const std::filesystem::path& folder, const std::string& content,
                             std::vector<std::filesystem::path>& out, bool skipTemporaries = false) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (skipTemporaries && core::isProgramTemporaryFileName(core::pathToUtf8(entry.path().filename()))) continue;
        if (readFileBytes(entry.path()) == content) out.push_back(entry.path());
    }
}

inline JobCopies findJobCopies(const std::string& content, const std::vector<std::filesystem::path>& looseFolders,
                               const std::filesystem::path& storeRoot) {
    JobCopies copies;
    for (const auto& folder : looseFolders) collectByContent(folder, content, copies.loose, true);
    for (const auto& area : {core::workAreaPath(storeRoot), core::recoveryAreaPath(storeRoot)}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(area, ec)) continue;
        for (const auto& job : std::filesystem::directory_iterator(area)) {
            if (job.is_directory()) collectByContent(job.path(), content, copies.inStore);
        }
    }
    return copies;
}

// The promise after any failure or crash: the job file exists exactly once,
// and when it is in the store its folder's record is readable (or rebuilt)
// and names it as the payload, never a temporary file.
inline void expectJobExactlyOnce(const std::string& content, const std::vector<std::filesystem::path>& looseFolders,
                                 const std::filesystem::path& storeRoot, const std::string& where) {
    const JobCopies copies = findJobCopies(content, looseFolders, storeRoot);
    ASSERT_EQ(copies.total(), 1u) << where;
    for (const auto& payload : copies.inStore) {
        const auto record = core::readJobStoreRecord(payload.parent_path());
        ASSERT_TRUE(record.has_value()) << where;
        EXPECT_EQ(core::utf8ToPath(record->payloadPath), payload) << where;
        EXPECT_FALSE(core::isJobMetaFileName(core::pathToUtf8(payload.filename()))) << where;
        EXPECT_FALSE(core::isAtomicTemporaryFileName(core::pathToUtf8(payload.filename()))) << where;
    }
}

}  // namespace zlv::test
