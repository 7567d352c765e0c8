/*
 * Carries out the job store's file operations by forwarding them to the platform layer or, for
 * whole-file writes, to the AtomicFileSystem chosen at construction. Platform calls answer with a
 * bool plus an error code; these are folded into one number where 0 means success, which is what
 * claiming, listing and promotion test for. The two write methods return a bool and an error text
 * instead. The helpers at the end take a JobStoreFileSystem reference, so they ask whichever
 * implementation the caller passes.
 */
#include "core/jobstore/job_store_fs.h"

#include "platform/file_io.h"

#include "core/files/file_bytes.h"

namespace zlv::core {

namespace {

// Success wins over whatever the call left in code. A failure that set no code becomes
// kErrorWriteFault, because a returned 0 would read as success: false with 5 gives 5, false with 0
// gives kErrorWriteFault.
template <typename Call>
std::uint32_t codeOf(Call&& call) {
    std::uint32_t code = 0;
    if (call(code)) return 0;
    return code == 0 ? kErrorWriteFault : code;
}

}  // namespace

PlatformJobStoreFileSystem::PlatformJobStoreFileSystem() : atomic_(&systemAtomicFileSystem()) {}
// Only the address is kept, so the object passed in must outlive this one.
PlatformJobStoreFileSystem::PlatformJobStoreFileSystem(AtomicFileSystem& atomic) : atomic_(&atomic) {}

// Also moves whole job folders, as promotion does from work to recovery. A nonzero code does not
// prove that nothing moved: claimInputFile looks at the target before it believes the failure.
std::uint32_t PlatformJobStoreFileSystem::moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return codeOf([&](std::uint32_t& c) { return platform::moveWithinVolume(from, to, c); });
}

bool PlatformJobStoreFileSystem::writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                                     std::string& error) {
    // The core:: prefix is needed: unqualified, the name would find this three-argument member and
    // hide the free function.
    return core::writeFileAtomically(*atomic_, path, content, error);
}

bool PlatformJobStoreFileSystem::writeFileUnflushed(const std::filesystem::path& path, std::string_view content,
                                                    std::string& error) {
    return core::writeFileUnflushed(*atomic_, path, content, error);
}

std::uint32_t PlatformJobStoreFileSystem::removeAll(const std::filesystem::path& path) {
    return codeOf([&](std::uint32_t& c) { return platform::removeTree(path, c); });
}

std::uint32_t PlatformJobStoreFileSystem::moveFileNoReplace(const std::filesystem::path& from,
                                                            const std::filesystem::path& to) {
    return codeOf([&](std::uint32_t& c) { return platform::moveFileNoReplace(from, to, c); });
}

std::uint32_t PlatformJobStoreFileSystem::removeFile(const std::filesystem::path& path) {
    return codeOf([&](std::uint32_t& c) { return platform::removeFileIfPresent(path, c); });
}

std::uint32_t PlatformJobStoreFileSystem::createDirectories(const std::filesystem::path& path) {
    return codeOf([&](std::uint32_t& c) { return platform::createFolderTree(path, c); });
}

std::uint32_t PlatformJobStoreFileSystem::entryKind(const std::filesystem::path& path, JobStoreEntryKind& kind) {
    return codeOf([&](std::uint32_t& c) { return platform::queryPathEntryKind(path, kind, c); });
}

std::uint32_t PlatformJobStoreFileSystem::entryPresent(const std::filesystem::path& path, bool& present) {
    return codeOf([&](std::uint32_t& c) { return platform::queryEntryPresent(path, present, c); });
}

std::uint32_t PlatformJobStoreFileSystem::listFolder(const std::filesystem::path& folder,
                                                     std::vector<JobStoreDirEntry>& entries) {
    return codeOf([&](std::uint32_t& c) { return platform::listFolderEntries(folder, entries, c); });
}

std::uint32_t PlatformJobStoreFileSystem::readFile(const std::filesystem::path& path, std::string& content) {
    switch (core::readWholeFile(path, content)) {
        case FileReadStatus::Ok: return 0;
        // The read status carries no system code, so the path is looked up to get one. A missing
        // file thus yields a code isNotFoundError can recognise; an entry that can be looked up
        // but not opened is reported as access denied.
        case FileReadStatus::OpenFailed: {
            JobStoreEntryKind kind{};
            const std::uint32_t code = entryKind(path, kind);
            return code != 0 ? code : kErrorAccessDenied;
        }
        case FileReadStatus::ReadFailed: break;
    }
    return kErrorWriteFault;
}

std::uint32_t PlatformJobStoreFileSystem::fileStamp(const std::filesystem::path& path, JobStoreFileStamp& stamp) {
    return codeOf([&](std::uint32_t& c) { return platform::readFileStamp(path, stamp, c); });
}

std::uint32_t PlatformJobStoreFileSystem::probeExclusiveOpen(const std::filesystem::path& path) {
    return codeOf([&](std::uint32_t& c) { return platform::probeExclusiveOpen(path, c); });
}

std::uint32_t PlatformJobStoreFileSystem::sameObject(const std::filesystem::path& a, const std::filesystem::path& b,
                                                     bool& same) {
    // Cleared first so that the caller's earlier value is not mistaken for an answer when the
    // comparison fails.
    same = false;
    return codeOf([&](std::uint32_t& c) { return platform::sameFileObject(a, b, same, c); });
}

JobStoreFileSystem& jobStoreFileSystem() {
    // Built at the first call and shared by every caller that relies on the default fs argument.
    static PlatformJobStoreFileSystem instance;
    return instance;
}

std::string jobStoreErrorText(std::uint32_t errorCode) { return formatWindowsError(errorCode); }

// Other nonzero codes mean the path could not be examined, not that it is gone; promotion stops on
// those rather than treat the job as a loose record.
bool isNotFoundError(std::uint32_t errorCode) { return errorCode == kErrorPathNotFound || errorCode == 2; }

// False also covers a failed lookup, so it does not prove absence. Where that matters, use
// entryKind with isNotFoundError.
bool isRegularFileAt(JobStoreFileSystem& fs, const std::filesystem::path& path) {
    JobStoreEntryKind kind{};
    return fs.entryKind(path, kind) == 0 && kind == JobStoreEntryKind::RegularFile;
}

bool isFolderAt(JobStoreFileSystem& fs, const std::filesystem::path& path) {
    JobStoreEntryKind kind{};
    return fs.entryKind(path, kind) == 0 && kind == JobStoreEntryKind::Directory;
}

}  // namespace zlv::core
