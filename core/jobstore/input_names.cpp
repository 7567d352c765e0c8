/*
 * Reads and deletes a folder's waiting-job sidecar, lists its claim files, judges whether an input
 * file has stopped changing, and compares and merges path lists. Disk access goes through the
 * JobStoreFileSystem argument, and failures come back as an empty result, false or an error text.
 * The stability check keeps its progress in the caller's StabilityMemory, so one such object must
 * follow one file across calls. Merging compares normal forms first, then narrows by file name and
 * stamp, and asks about object identity last.
 */
#include "core/jobstore/input_names.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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
    // Set before the parse because inputFolder is itself a sidecar key: a line in the text
    // replaces this preset.
    record.inputFolder = pathToUtf8(folder);
    // With true, a line such as "lifecycleState=resolved" is skipped and that field keeps its
    // default.
    parseRecordText(text, record, true);
    if (record.originalInputName.empty() || record.claimPath.empty()) return std::nullopt;
    // The parse fills only the text form, so the enum has to be derived from it afterwards.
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
    // A missing folder and one that cannot be listed both give an empty list, which the caller
    // cannot tell from a folder without claims.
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

// With requiredChecks 3 and delayMs 200, an unchanged file gives false, false, true on three
// calls: the first two wait 200 ms before returning, the third returns at once.
bool isRegularStableFile(const std::filesystem::path& path, std::int32_t requiredChecks, std::int32_t delayMs,
                         StabilityMemory& memory, JobStoreFileSystem& fs, const StabilitySleep& sleep) {
    JobStoreFileStamp stamp;
    if (!isRegularFileAt(fs, path) || fs.fileStamp(path, stamp) != 0) {
        memory.count = 0;
        return false;
    }
    // A file that cannot be opened exclusively starts the run over even when its stamp has not
    // moved.
    if (fs.probeExclusiveOpen(path) != 0) {
        memory.count = 0;
        memory.stamp = stamp;
        return false;
    }
    if (memory.count > 0 && stamp == memory.stamp) {
        ++memory.count;
    } else {
        // A changed stamp restarts at 1, not 0, because this check is itself the first sight of
        // the new state.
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
        // A path whose kind cannot be read is dropped like a missing one. Duplicates are kept.
        if (fs.entryKind(p, kind) != 0) continue;
        if (kind == JobStoreEntryKind::RegularFile || kind == JobStoreEntryKind::Directory) kept.push_back(p);
    }
    return kept;
}

bool pathsEqual(const std::filesystem::path& a, const std::filesystem::path& b, JobStoreFileSystem& fs) {
    bool same = false;
    // A failed query is not an answer: it falls through to the text comparison, so "a/./b" equals
    // "a/b" even when neither exists.
    if (fs.sameObject(a, b, same) == 0 && same) return true;
    return pathToUtf8(a.lexically_normal()) == pathToUtf8(b.lexically_normal());
}

namespace {

// The identity part of a file's stamp: equal for two paths of one object.
struct StampKey {
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    std::int64_t lastWriteTime = 0;
    bool operator==(const StampKey&) const = default;
};

struct StampKeyHash {
    std::size_t operator()(const StampKey& k) const {
        std::size_t h = std::hash<std::uint64_t>{}(k.fileId);
        // Multiplying before each xor makes the result depend on the order of the fields. Unsigned
        // overflow simply wraps, and a collision is settled by operator==.
        h = h * 1000003u ^ std::hash<std::uint64_t>{}(k.size);
        return h * 1000003u ^ std::hash<std::int64_t>{}(k.lastWriteTime);
    }
};

// The paths that share a file name apart from ASCII case. Once a second
// one arrives, each member's stamp is read (once) and kept by its identity,
// so that a path is compared only with the members that may be its object.
struct NameBucket {
    std::vector<std::filesystem::path> unstamped;
    std::unordered_multimap<StampKey, std::filesystem::path, StampKeyHash> byStamp;
};

std::optional<StampKey> stampKeyOf(const std::filesystem::path& p, JobStoreFileSystem& fs) {
    JobStoreFileStamp stamp;
    if (fs.fileStamp(p, stamp) != 0) return std::nullopt;
    return StampKey{stamp.fileId, stamp.size, stamp.lastWriteTime};
}

}  // namespace

void appendDistinctPaths(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& more,
                         JobStoreFileSystem& fs) {
    // Each path's lexically normal form and, where its name is shared, its
    // stamp are worked out once: the cost is linear in the paths, however
    // many share one name. Two paths are the same when their normal forms
    // are equal or the file system says they name one object (sameObject,
    // asked only of paths whose stamps agree).
    std::unordered_set<std::string> normals;
    std::unordered_map<std::string, NameBucket> byName;
    auto stampMembers = [&](NameBucket& bucket) {
        // A member whose stamp cannot be read leaves the bucket for good; its normal form in
        // normals can still match it.
        for (const auto& member : bucket.unstamped) {
            if (const auto key = stampKeyOf(member, fs)) bucket.byStamp.emplace(*key, member);
        }
        bucket.unstamped.clear();
    };
    // The stamped flag tells a stamp not read yet from one that was read and failed, which is an
    // empty key in both cases.
    auto add = [&](const std::filesystem::path& p, std::string normal, const std::optional<StampKey>& key,
                   bool stamped) {
        normals.insert(std::move(normal));
        NameBucket& bucket = byName[asciiLower(pathToUtf8(p.filename()))];
        if (!stamped) {
            bucket.unstamped.push_back(p);
        } else if (key) {
            bucket.byStamp.emplace(*key, p);
        }
    };
    // Paths already in list are only indexed, never compared with each other, so duplicates among
    // them stay.
    for (const auto& p : list) add(p, pathToUtf8(p.lexically_normal()), std::nullopt, false);
    for (const auto& p : more) {
        std::string normal = pathToUtf8(p.lexically_normal());
        // With "a/x.inp" in list, "a/./x.inp" ends here without a disk query, while "b/X.inp" goes
        // on to the bucket "x.inp" and has its stamp compared.
        if (normals.count(normal) != 0) continue;
        const auto found = byName.find(asciiLower(pathToUtf8(p.filename())));
        if (found == byName.end()) {
            list.push_back(p);
            add(p, std::move(normal), std::nullopt, false);
            continue;
        }
        NameBucket& bucket = found->second;
        stampMembers(bucket);
        const std::optional<StampKey> key = stampKeyOf(p, fs);
        bool present = false;
        // Without a stamp the path cannot be matched by identity and is appended as new.
        if (key) {
            const auto [first, last] = bucket.byStamp.equal_range(*key);
            for (auto it = first; it != last && !present; ++it) {
                bool same = false;
                present = fs.sameObject(it->second, p, same) == 0 && same;
            }
        }
        if (present) continue;
        list.push_back(p);
        add(p, std::move(normal), key, true);
    }
}

}  // namespace zlv::core
