#include "core/jobstore/input_names.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/jobstore/record_text.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace zlv::core {

namespace {

std::filesystem::path waitingJobFilePath(const std::filesystem::path& folder) {
    return folder / std::string(kWaitingJobFileName);
}

}  // namespace

std::optional<JobStoreRecord> readWaitingJobFile(const std::filesystem::path& folder, JobStoreFileSystem& fs) {
    std::string text;
    if (fs.readFile(waitingJobFilePath(folder), text) != 0) return std::nullopt;
    JobStoreRecord record;
    record.inputFolder = pathToUtf8(folder);
    parseRecordText(text, record, true);
    if (record.originalInputName.empty() || record.claimPath.empty()) return std::nullopt;
    record.reason = waitingReasonFromText(record.reasonCode);
    return record;
}

bool removeWaitingJobFile(const std::filesystem::path& folder, std::string& error, JobStoreFileSystem& fs) {
    error.clear();
    const std::uint32_t code = fs.removeFile(waitingJobFilePath(folder));
    if (code == 0) return true;
    error = jobStoreErrorText(code);
    return false;
}

std::vector<std::filesystem::path> listClaimFiles(const std::filesystem::path& folder, JobStoreFileSystem& fs) {
    std::vector<std::filesystem::path> claims;
    if (!isFolderAt(fs, folder)) return claims;
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(folder, entries) != 0) return claims;
    for (const auto& entry : entries) {
        if (!entry.kindKnown || entry.kind != JobStoreEntryKind::RegularFile) continue;
        if (!isClaimFileName(entry.name)) continue;
        claims.push_back(folder / entry.name);
    }
    std::sort(claims.begin(), claims.end());
    return claims;
}

bool isRegularStableFile(const std::filesystem::path& path, std::int32_t requiredChecks, std::int32_t delayMs,
                         StabilityMemory& memory, JobStoreFileSystem& fs, const StabilitySleep& sleep) {
    JobStoreFileStamp stamp;
    if (!isRegularFileAt(fs, path) || fs.fileStamp(path, stamp) != 0) {
        memory.count = 0;
        return false;
    }
    if (fs.probeExclusiveOpen(path) != 0) {
        memory.count = 0;
        memory.stamp = stamp;
        return false;
    }
    if (memory.count > 0 && stamp == memory.stamp) {
        ++memory.count;
    } else {
        memory.count = 1;
        memory.stamp = stamp;
    }
    if (memory.count >= requiredChecks) return true;
    if (delayMs >= 1) {
        if (sleep) {
            sleep(delayMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
    }
    return false;
}

std::vector<std::filesystem::path> keepExistingFolders(const std::vector<std::filesystem::path>& paths,
                                                       JobStoreFileSystem& fs) {
    std::vector<std::filesystem::path> kept;
    for (const auto& p : paths) {
        JobStoreEntryKind kind{};
        if (fs.entryKind(p, kind) != 0) continue;
        if (kind == JobStoreEntryKind::RegularFile || kind == JobStoreEntryKind::Directory) kept.push_back(p);
    }
    return kept;
}

bool pathsEqual(const std::filesystem::path& a, const std::filesystem::path& b, JobStoreFileSystem& fs) {
    bool same = false;
    if (fs.sameObject(a, b, same) == 0 && same) return true;
    return pathToUtf8(a.lexically_normal()) == pathToUtf8(b.lexically_normal());
}

void appendDistinctPaths(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& more,
                         JobStoreFileSystem& fs) {
    // File name without case -> lexically normal forms of the paths with it.
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::filesystem::path>>> byName;
    auto add = [&](const std::filesystem::path& p) {
        byName[asciiLower(pathToUtf8(p.filename()))].emplace_back(pathToUtf8(p.lexically_normal()), p);
    };
    for (const auto& p : list) add(p);
    for (const auto& p : more) {
        const std::string normal = pathToUtf8(p.lexically_normal());
        bool present = false;
        const auto bucket = byName.find(asciiLower(pathToUtf8(p.filename())));
        if (bucket != byName.end()) {
            for (const auto& [otherNormal, other] : bucket->second) {
                bool same = false;
                if (otherNormal == normal || (fs.sameObject(other, p, same) == 0 && same)) {
                    present = true;
                    break;
                }
            }
        }
        if (present) continue;
        list.push_back(p);
        add(p);
    }
}

}  // namespace zlv::core
