/*
 * Keeps whole files as strings in one ordered map keyed by full path and answers the job-store
 * calls from it, with 0 for success and Windows error codes otherwise. Folders are never stored:
 * one exists only while a file's parent path equals it, so creating a folder leaves no trace.
 * Paths are compared lexically, without resolving dots or links, so seed files under the spelling
 * the tested code builds.
 */
#pragma once
// A job-store file system held in memory for the record fuzzers: one folder
// with the fuzzed record and one payload file, and nothing else, so that a
// run never touches the disk and every outcome comes from the bytes alone.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/jobstore/job_store_fs.h"

namespace zlv::fuzz {

class MemoryStoreFs final : public core::JobStoreFileSystem {
public:
    std::map<std::filesystem::path, std::string> files;

    std::uint32_t moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        auto it = files.find(from);
        if (it == files.end()) return 2;
        // Inserting into a map keeps its iterators valid, so the source can still be read here
        // when the target is new; an existing target is overwritten.
        files[to] = it->second;
        files.erase(from);
        return 0;
    }
    bool writeFileAtomically(const std::filesystem::path& path, std::string_view content, std::string&) override {
        files[path] = std::string(content);
        return true;
    }
    std::uint32_t removeAll(const std::filesystem::path& path) override {
        files.erase(path);
        return 0;
    }
    std::uint32_t moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // An existing target gives 80 even when the source is missing too.
        return files.count(to) != 0 ? 80 : moveFile(from, to);
    }
    std::uint32_t removeFile(const std::filesystem::path& path) override {
        files.erase(path);
        return 0;
    }
    std::uint32_t createDirectories(const std::filesystem::path&) override { return 0; }
    std::uint32_t entryKind(const std::filesystem::path& path, core::JobStoreEntryKind& kind) override {
        if (files.count(path) != 0) {
            kind = core::JobStoreEntryKind::RegularFile;
            return 0;
        }
        // Only direct parents count: with /in/a/b.txt alone, /in/a is a Directory but /in gives 2.
        for (const auto& [p, content] : files) {
            if (p.parent_path() == path) {
                kind = core::JobStoreEntryKind::Directory;
                return 0;
            }
        }
        return 2;
    }
    std::uint32_t listFolder(const std::filesystem::path& folder,
                             std::vector<core::JobStoreDirEntry>& entries) override {
        // A folder without files yields an empty list and 0, not 2.
        entries.clear();
        for (const auto& [p, content] : files) {
            if (p.parent_path() != folder) continue;
            core::JobStoreDirEntry e;
            e.name = p.filename();
            e.kindKnown = true;
            e.kind = core::JobStoreEntryKind::RegularFile;
            entries.push_back(e);
        }
        return 0;
    }
    std::uint32_t readFile(const std::filesystem::path& path, std::string& content) override {
        auto it = files.find(path);
        if (it == files.end()) return 2;
        content = it->second;
        return 0;
    }
    // Gives 2 even for a file in the map, so no caller gets a stamp.
    std::uint32_t fileStamp(const std::filesystem::path&, core::JobStoreFileStamp&) override { return 2; }
    std::uint32_t probeExclusiveOpen(const std::filesystem::path&) override { return 0; }
    std::uint32_t sameObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same) override {
        // Equal paths count as the same object even when neither is in the map.
        same = a == b;
        return 0;
    }
};

}  // namespace zlv::fuzz
