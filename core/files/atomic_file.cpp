/*
 * Replaces a file's content by building the new version in a uniquely named neighbour and renaming
 * it into place. Every variant ends in one routine that runs create, write, flush, close and
 * replace in that order against an AtomicFileSystem: the unflushed write wraps that interface to
 * change two steps, and the append first reads the old content and passes the joined text on. The
 * name builder and the name checks share one pattern, so a change to the suffix has to be made in
 * both. Shared state is the name counter, which is atomic, and the notice receiver, which is
 * guarded by a mutex.
 */
#include "core/files/atomic_file.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/files/file_bytes.h"
#include "core/util/path.h"
#include "platform/atomic_fs.h"
#include "platform/path_kind.h"
#include "platform/process.h"

namespace zlv::core {

namespace {

std::mutex g_noticeMutex;
FileNoticeReceiver g_noticeReceiver;

// Copies the receiver under the lock and calls it after the lock is released, so a receiver may
// itself call setFileNoticeReceiver without deadlocking.
void reportFileNotice(std::string_view notice) {
    FileNoticeReceiver receiver;
    {
        std::lock_guard<std::mutex> lock(g_noticeMutex);
        receiver = g_noticeReceiver;
    }
    if (receiver) {
        receiver(notice);
    } else {
        // A string_view need not end in a null byte, so the length is passed as the precision.
        std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(notice.size()), notice.data());
    }
}

// The operating system's calls (Win32 on Windows, POSIX elsewhere).
class PlatformAtomicFileSystem final : public AtomicFileSystem {
public:
    bool createNew(const std::filesystem::path& path, AtomicFileHandle& handle, std::uint32_t& errorCode) override {
        platform::NativeFileHandle h = 0;
        const bool ok = platform::createNewFileExclusive(path, h, errorCode);
        handle = static_cast<AtomicFileHandle>(h);
        return ok;
    }
    bool write(AtomicFileHandle handle, const unsigned char* data, std::size_t size,
               std::uint32_t& errorCode) override {
        return platform::writeWholeBuffer(handle, data, size, errorCode);
    }
    bool flush(AtomicFileHandle handle, std::uint32_t& errorCode) override {
        return platform::flushFileToDisk(handle, errorCode);
    }
    bool close(AtomicFileHandle handle, std::uint32_t& errorCode) override {
        return platform::closeFileHandle(handle, errorCode);
    }
    bool replace(const std::filesystem::path& temporaryPath, const std::filesystem::path& targetPath,
                 std::uint32_t& errorCode) override {
        std::string notice;
        const bool ok = platform::replaceFileWriteThrough(temporaryPath, targetPath, errorCode, &notice);
        // A notice is passed on only when the move succeeded; a failure travels through errorCode
        // alone.
        if (ok && !notice.empty()) reportFileNotice(notice);
        return ok;
    }
    bool replaceUnflushed(const std::filesystem::path& temporaryPath, const std::filesystem::path& targetPath,
                          std::uint32_t& errorCode) override {
        return platform::replaceFileLazily(temporaryPath, targetPath, errorCode);
    }
    bool remove(const std::filesystem::path& path, std::uint32_t& errorCode) override {
        return platform::deleteFileAt(path, errorCode);
    }
};

// Process-wide and never reset; the first value used is 1.
std::atomic<std::uint64_t> g_temporaryCounter{0};

// The empty test has to come first, because back() on an empty string is undefined. A path ending
// in a separator, such as "out/", names a folder and counts as having no file name.
bool hasNoFileName(const std::filesystem::path& target) {
    if (target.empty()) return true;
    const auto& native = target.native();
    const auto last = native.back();
    if (last == '/' || last == std::filesystem::path::preferred_separator) return true;
    return !target.has_filename();
}

}  // namespace

// A thread that copied the former receiver just before the swap may still call it after this
// returns, so whatever that receiver refers to must outlive such a call.
void setFileNoticeReceiver(FileNoticeReceiver receiver) {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_noticeReceiver = std::move(receiver);
}

AtomicFileSystem& systemAtomicFileSystem() {
    static PlatformAtomicFileSystem instance;
    return instance;
}

// Target "out/a.txt" with process 12 and counter 3 gives "out/a.txt.zlv-12-3.tmp". Staying in the
// target's folder keeps the later move a plain rename within one folder.
std::filesystem::path atomicTemporaryPath(const std::filesystem::path& target, std::uint32_t processId,
                                          std::uint64_t counter) {
    // File systems keep names of at most 255 bytes (UTF-8) or 255 UTF-16
    // units: the target's name is shortened, never the suffix that makes the
    // name unique and recognisable.
    constexpr std::size_t kNameLimit = 255;
    const std::string suffix = ".zlv-" + std::to_string(processId) + "-" + std::to_string(counter) + ".tmp";
    std::string name = pathToUtf8(target.filename());
    // Lengths are counted in UTF-8 bytes, which also covers the UTF-16 limit, since a text never
    // has more UTF-16 units than UTF-8 bytes. The suffix is at most 40 bytes long, so the
    // subtraction below cannot wrap.
    if (name.size() + suffix.size() > kNameLimit) {
        std::size_t keep = kNameLimit - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        // The loop has stepped back over continuation bytes, so the cut falls between characters.
        // With a 13-byte suffix keep starts at 242; if a two-byte character occupies bytes 241 and
        // 242, keep becomes 241 and the whole character goes.
        name.resize(keep);
    }
    return target.parent_path() / utf8ToPath(name + suffix);
}

// The looser of the two name checks: it accepts the marker anywhere and does not look at the
// digits, so "a.zlv-x.tmp" passes here but not in isProgramTemporaryFileName.
bool isAtomicTemporaryFileName(std::string_view fileName) {
    constexpr std::string_view kTmp = ".tmp";
    if (fileName.size() < kTmp.size() || fileName.substr(fileName.size() - kTmp.size()) != kTmp) return false;
    return fileName.find(".zlv-") != std::string_view::npos;
}

namespace {

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "<a><sep><b>" with both parts decimal digits.
bool digitPair(std::string_view text, char separator) {
    // Splitting at the first separator is enough: in "1_2_3" the second part is "2_3", which fails
    // the digit test.
    const std::size_t at = text.find(separator);
    return at != std::string_view::npos && allDigits(text.substr(0, at)) && allDigits(text.substr(at + 1));
}

}  // namespace

bool isProgramTemporaryFileName(std::string_view name) {
    constexpr std::string_view kProbe = ".zlv_write_probe_";
    // A name with this prefix is decided inside this block and never reaches the ".tmp" rules
    // below.
    if (name.substr(0, kProbe.size()) == kProbe) {
        // The probe, or the probe renamed to "<probe>.m" by the rename check.
        std::string_view rest = name.substr(kProbe.size());
        constexpr std::string_view kRenamed = ".m";
        if (rest.size() > kRenamed.size() && rest.substr(rest.size() - kRenamed.size()) == kRenamed) {
            rest.remove_suffix(kRenamed.size());
        }
        return digitPair(rest, '_');
    }
    constexpr std::string_view kTmp = ".tmp";
    if (name.size() <= kTmp.size() || name.substr(name.size() - kTmp.size()) != kTmp) return false;
    name.remove_suffix(kTmp.size());
    // The counter and the process id, from the end.
    const std::size_t dash = name.rfind('-');
    // Parsing runs from the end because the target's own name may contain dashes.
    // "job.meta.zlv-812-5.tmp" loses ".tmp", then "-5", then "-812", which leaves "job.meta.zlv"
    // for the marker test.
    if (dash == std::string_view::npos || !allDigits(name.substr(dash + 1))) return false;
    std::string_view rest = name.substr(0, dash);
    const std::size_t pidDash = rest.rfind('-');
    if (pidDash == std::string_view::npos || !allDigits(rest.substr(pidDash + 1))) return false;
    rest = rest.substr(0, pidDash);
    for (const std::string_view marker : {std::string_view(".zlv-move"), std::string_view(".zlv")}) {
        // The strict size comparison demands a non-empty name before the marker, so ".zlv-1-2.tmp"
        // is refused.
        if (rest.size() > marker.size() && rest.substr(rest.size() - marker.size()) == marker) return true;
    }
    return false;
}

// System messages may end in a line break, which would split the one-line error text. "Access is
// denied.\r\n" with code 5 becomes "Access is denied. (5)".
std::string formatWindowsError(std::uint32_t errorCode) {
    std::string text = platform::systemErrorText(errorCode);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    if (text.empty()) text = "unknown error";
    return text + " (" + std::to_string(errorCode) + ")";
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content, std::string& error) {
    return writeFileAtomically(systemAtomicFileSystem(), target, content, error);
}

bool writeFileAtomically(AtomicFileSystem& fs, const std::filesystem::path& target, std::string_view content,
                         std::string& error) {
    error.clear();
    if (hasNoFileName(target)) {
        error = "output path has no file name: " + pathToUtf8(target);
        return false;
    }
    const std::uint32_t pid = platform::currentProcessId();

    std::filesystem::path temporary;
    AtomicFileHandle handle = 0;
    // Only a name clash is retried, each time with a fresh counter value; any other failure, or a
    // clash on the last permitted attempt, ends the write with nothing to clean up.
    for (int attempt = 1;; ++attempt) {
        const std::uint64_t counter = g_temporaryCounter.fetch_add(1) + 1;
        temporary = atomicTemporaryPath(target, pid, counter);
        std::uint32_t code = 0;
        if (fs.createNew(temporary, handle, code)) break;
        const bool clash = code == kErrorFileExists || code == kErrorAlreadyExists;
        if (!clash || attempt >= kAtomicWriteMaxAttempts) {
            error =
                "failed to create temporary output file: " + pathToUtf8(temporary) + ": " + formatWindowsError(code);
            return false;
        }
    }

    // Cleanup calls report into this separate variable, so code still holds the original failure
    // when the message is built after them.
    std::uint32_t ignored = 0;
    std::uint32_t code = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    if (!fs.write(handle, bytes, content.size(), code)) {
        // The handle is closed before the removal because Windows does not delete a file that is
        // held open without sharing.
        fs.close(handle, ignored);
        fs.remove(temporary, ignored);
        error = "failed to write temporary output file: " + pathToUtf8(temporary) + ": " + formatWindowsError(code);
        return false;
    }
    // The flush must precede the replace: otherwise a power loss could leave the target's name on
    // data that never reached the disk.
    if (!fs.flush(handle, code)) {
        fs.close(handle, ignored);
        fs.remove(temporary, ignored);
        error = "failed to flush temporary output file: " + pathToUtf8(temporary) + ": " + formatWindowsError(code);
        return false;
    }
    // A failed close is not repeated; the write is given up before the target has been touched.
    if (!fs.close(handle, code)) {
        fs.remove(temporary, ignored);
        error = "failed to close temporary output file: " + pathToUtf8(temporary) + ": " + formatWindowsError(code);
        return false;
    }
    if (!fs.replace(temporary, target, code)) {
        fs.remove(temporary, ignored);
        error = "failed to replace final output file: " + pathToUtf8(target) + ": " + formatWindowsError(code);
        return false;
    }
    return true;
}

namespace {

// The atomic writer's steps with the two waits for the disk left out.
class UnflushedSteps final : public AtomicFileSystem {
public:
    explicit UnflushedSteps(AtomicFileSystem& inner) : inner_(inner) {}
    bool createNew(const std::filesystem::path& path, AtomicFileHandle& handle, std::uint32_t& errorCode) override {
        return inner_.createNew(path, handle, errorCode);
    }
    bool write(AtomicFileHandle handle, const unsigned char* data, std::size_t size,
               std::uint32_t& errorCode) override {
        return inner_.write(handle, data, size, errorCode);
    }
    // Reports success without calling the inner flush, so the shared routine carries on to the
    // close.
    bool flush(AtomicFileHandle, std::uint32_t&) override { return true; }
    bool close(AtomicFileHandle handle, std::uint32_t& errorCode) override { return inner_.close(handle, errorCode); }
    bool replace(const std::filesystem::path& temporaryPath, const std::filesystem::path& targetPath,
                 std::uint32_t& errorCode) override {
        // Redirects the move to the inner replaceUnflushed. An inner file system that does not
        // override it falls back to its ordinary replace.
        return inner_.replaceUnflushed(temporaryPath, targetPath, errorCode);
    }
    bool remove(const std::filesystem::path& path, std::uint32_t& errorCode) override {
        return inner_.remove(path, errorCode);
    }

private:
    AtomicFileSystem& inner_;
};

}  // namespace

bool writeFileUnflushed(AtomicFileSystem& fs, const std::filesystem::path& target, std::string_view content,
                        std::string& error) {
    // The wrapper only refers to fs and lives for this one call; retries, cleanup and error texts
    // are those of the atomic write.
    UnflushedSteps steps(fs);
    return writeFileAtomically(steps, target, content, error);
}

bool appendFileAtomically(const std::filesystem::path& target, std::string_view text, std::string& error) {
    return appendFileAtomically(systemAtomicFileSystem(), target, text, error);
}

bool appendFileAtomically(AtomicFileSystem& fs, const std::filesystem::path& target, std::string_view text,
                          std::string& error) {
    error.clear();
    std::string content;
    platform::PathEntryKind kind{};
    std::uint32_t code = 0;
    // Anything but a clear "not found" means the target may hold content; it
    // must be read, or the append fails rather than overwrite it.
    const bool missing = !platform::queryPathEntryKind(target, kind, code) && (code == 2 || code == 3);
    // For a missing target content stays empty and the append becomes a first write. A query that
    // fails with another code, such as 5, still leads to the read, whose failure stops the append.
    if (!missing && !readWholeFileBytes(target, content)) {
        error = "failed to read existing output file: " + pathToUtf8(target);
        return false;
    }
    // Old content "a" plus "b" gives "a\r\nb", while "a\n" plus "b" gives "a\nb". No line break is
    // added after the new text; the next append supplies it if needed.
    if (!content.empty() && content.back() != '\n') content += "\r\n";
    content.append(text);
    return writeFileAtomically(fs, target, content, error);
}

}  // namespace zlv::core
