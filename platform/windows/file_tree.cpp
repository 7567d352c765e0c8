// The Win32 file calls of the job store and the input folder.

#include "platform/file_tree.h"

#include <windows.h>
#include <winternl.h>

#include "platform/win32_long_path.h"

#include "platform/windows/file_information.h"

#include <atomic>
#include <string>
#include <system_error>
#include <vector>

namespace zlv::platform {

namespace {

std::uint32_t lastError() { return static_cast<std::uint32_t>(::GetLastError()); }

bool isNotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool fileInformation(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info, std::uint32_t& errorCode) {
    return windows::fileInformationOf(path, info, errorCode);
}

// Deletes one file; a read-only file loses the attribute first.
bool deleteOneFile(const std::wstring& path, DWORD attributes, std::uint32_t& errorCode) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(win32LongPath(path).c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    if (::DeleteFileW(win32LongPath(path).c_str()) || isNotFound(::GetLastError())) return true;
    errorCode = lastError();
    return false;
}

bool removeTreeAt(const std::wstring& path, DWORD attributes, std::uint32_t& errorCode) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!folder) return deleteOneFile(path, attributes, errorCode);
    if (!link) {
        WIN32_FIND_DATAW data{};
        const std::wstring pattern = path + L"\\*";
        HANDLE find = ::FindFirstFileExW(win32LongPath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) {
            if (!isNotFound(::GetLastError())) {
                errorCode = lastError();
                return false;
            }
        } else {
            bool ok = true;
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                if (!removeTreeAt(path + L"\\" + name, data.dwFileAttributes, errorCode)) {
                    ok = false;
                    break;
                }
            } while (::FindNextFileW(find, &data));
            const DWORD endError = ok ? ::GetLastError() : ERROR_NO_MORE_FILES;
            ::FindClose(find);
            if (!ok) return false;
            if (endError != ERROR_NO_MORE_FILES) {
                errorCode = static_cast<std::uint32_t>(endError);
                return false;
            }
        }
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(win32LongPath(path).c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    if (::RemoveDirectoryW(win32LongPath(path).c_str()) || isNotFound(::GetLastError())) return true;
    errorCode = lastError();
    return false;
}

// A file (not a folder) loses its read-only attribute; nothing there, or a
// failure, is left for the call that follows to report.
// True when the file was read-only (and is no longer).
bool clearReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(win32LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return false;
    }
    return ::SetFileAttributesW(win32LongPath(path).c_str(),
                                attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

void restoreReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(win32LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(win32LongPath(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

std::atomic<std::uint64_t> g_copyCounter{0};

bool copyWhole(HANDLE in, HANDLE out, std::uint32_t& errorCode) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            errorCode = lastError();
            return false;
        }
        if (got == 0) return true;
        DWORD done = 0;
        while (done < got) {
            DWORD written = 0;
            if (!::WriteFile(out, buffer.data() + done, got - done, &written, nullptr)) {
                errorCode = lastError();
                return false;
            }
            if (written == 0) {
                errorCode = ERROR_WRITE_FAULT;
                return false;
            }
            done += written;
        }
    }
}

// Across volumes: the file is copied to a temporary name of the program's
// own form beside the target, flushed, given the target name without
// replacing anything, and only then is the source removed. A process that
// dies on the way leaves no file under the target name or the whole one.
bool copyThenRemove(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    HANDLE in = ::CreateFileW(win32LongPath(from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    const std::wstring temporary =
        moveTemporaryPath(to, static_cast<std::uint32_t>(::GetCurrentProcessId()), g_copyCounter.fetch_add(1) + 1)
            .native();
    HANDLE out = ::CreateFileW(win32LongPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        ::CloseHandle(in);
        return false;
    }
    bool ok = copyWhole(in, out, errorCode);
    // The copy keeps the job file's last write time, as a move does.
    if (FILETIME written{}; ok && ::GetFileTime(in, nullptr, nullptr, &written)) {
        ::SetFileTime(out, nullptr, nullptr, &written);
    }
    if (ok && !::FlushFileBuffers(out)) {
        errorCode = lastError();
        ok = false;
    }
    ::CloseHandle(in);
    if (!::CloseHandle(out) && ok) {
        errorCode = lastError();
        ok = false;
    }
    if (ok && !::MoveFileExW(win32LongPath(temporary).c_str(), win32LongPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        errorCode = lastError();
        ok = false;
    }
    if (!ok) {
        ::DeleteFileW(win32LongPath(temporary).c_str());
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(win32LongPath(from).c_str());
    std::uint32_t code = 0;
    if (attributes == INVALID_FILE_ATTRIBUTES || deleteOneFile(from.native(), attributes, code)) return true;
    // A file in two places is not a move: the copy goes again.
    errorCode = code;
    ::DeleteFileW(win32LongPath(to).c_str());
    return false;
}

}  // namespace

bool moveWithinVolume(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    // A read-only file (a shop's job file) moves like any other and is
    // read-only again where it lands, or where it stays when the move
    // fails: the attribute goes with the job to the file it ends as.
    const bool readOnly = clearReadOnly(from.native());
    // No MOVEFILE_COPY_ALLOWED: across volumes this fails with
    // ERROR_NOT_SAME_DEVICE instead of leaving a copy behind.
    if (::MoveFileExW(win32LongPath(from).c_str(), win32LongPath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (readOnly) restoreReadOnly(to.native());
        return true;
    }
    errorCode = lastError();
    if (readOnly) restoreReadOnly(from.native());
    return false;
}

bool moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    // A read-only job file moves like any other (the attribute would stop
    // the source's deletion after a copy) and is read-only again where it
    // lands.
    const bool readOnly = clearReadOnly(from.native());
    // No MOVEFILE_COPY_ALLOWED: a copy straight into the target name leaves
    // a truncated file there when the process dies halfway.
    bool moved = ::MoveFileExW(win32LongPath(from).c_str(), win32LongPath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NOT_SAME_DEVICE) moved = copyThenRemove(from, to, errorCode);
        if (!moved && error != ERROR_NOT_SAME_DEVICE) errorCode = static_cast<std::uint32_t>(error);
    }
    if (readOnly) restoreReadOnly(moved ? to.native() : from.native());
    return moved;
}

bool createFolderTree(const std::filesystem::path& path, std::uint32_t& errorCode) {
    std::error_code ec;
    const std::filesystem::path full = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) {
        errorCode = ERROR_INVALID_NAME;
        return false;
    }
    std::filesystem::path current = full.root_path();
    const std::filesystem::path relative = full.relative_path();
    for (const auto& part : relative) {
        if (part.empty()) continue;
        current /= part;
        if (::CreateDirectoryW(win32LongPath(current).c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(win32LongPath(current).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        errorCode = error == ERROR_ALREADY_EXISTS ? static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS)
                                                  : static_cast<std::uint32_t>(error);
        return false;
    }
    return true;
}

bool removeTree(const std::filesystem::path& path, std::uint32_t& errorCode) {
    const DWORD attributes = ::GetFileAttributesW(win32LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (isNotFound(::GetLastError())) return true;
        errorCode = lastError();
        return false;
    }
    return removeTreeAt(path.native(), attributes, errorCode);
}

bool removeFileIfPresent(const std::filesystem::path& path, std::uint32_t& errorCode) {
    const DWORD attributes = ::GetFileAttributesW(win32LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (isNotFound(::GetLastError())) return true;
        errorCode = lastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errorCode = ERROR_ACCESS_DENIED;
        return false;
    }
    return deleteOneFile(path.native(), attributes, errorCode);
}

bool clearReadOnlyAttribute(const std::filesystem::path& path) { return clearReadOnly(path.native()); }

bool listFolderEntries(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                       std::uint32_t& errorCode) {
    entries.clear();
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE find =
        ::FindFirstFileExW(win32LongPath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name = name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            entry.link = true;
            std::uint32_t code = 0;
            entry.kindKnown = queryPathEntryKind(folder / name, entry.kind, code);
            entry.kindError = entry.kindKnown ? 0 : code;
        } else {
            entry.kindKnown = true;
            entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathEntryKind::Directory
                         : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? PathEntryKind::Other
                                                                                 : PathEntryKind::RegularFile;
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    const DWORD endError = ::GetLastError();
    ::FindClose(find);
    if (endError != ERROR_NO_MORE_FILES) {
        errorCode = static_cast<std::uint32_t>(endError);
        return false;
    }
    return true;
}

// The write time, size and file index of the open handle, without the
// volume's serial number that GetFileInformationByHandle adds: a stamp is
// compared with the same path's earlier stamp only, and the volume query
// is the expensive part of the call (under Wine a round through its mount
// manager for every folder at every pass).
bool readFileStamp(const std::filesystem::path& path, FileStamp& stamp, std::uint32_t& errorCode) {
    HANDLE h = ::CreateFileW(win32LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    FILE_INTERNAL_INFORMATION internal{};
    IO_STATUS_BLOCK io{};
    bool ok = ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
              ::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard);
    DWORD error = ok ? 0 : ::GetLastError();
    if (ok) {
        const NTSTATUS status = ::NtQueryInformationFile(h, &io, &internal, sizeof internal, FileInternalInformation);
        ok = status >= 0;
        if (!ok) error = ::RtlNtStatusToDosError(status);
    }
    ::CloseHandle(h);
    if (!ok) {
        errorCode = static_cast<std::uint32_t>(error);
        return false;
    }
    stamp.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    stamp.lastWriteTime = static_cast<std::int64_t>(basic.LastWriteTime.QuadPart);
    stamp.fileId = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
    return true;
}

bool probeExclusiveOpen(const std::filesystem::path& path, std::uint32_t& errorCode) {
    HANDLE h = ::CreateFileW(win32LongPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    ::CloseHandle(h);
    return true;
}

bool sameFileObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same,
                    std::uint32_t& errorCode) {
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    if (!fileInformation(a, ia, errorCode) || !fileInformation(b, ib, errorCode)) return false;
    same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
    return true;
}

}  // namespace zlv::platform
