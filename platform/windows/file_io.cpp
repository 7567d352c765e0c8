// The Win32 calls behind whole-file reads and writes.

#include "platform/file_io.h"

#include <windows.h>

#include "platform/win32_long_path.h"

#include "platform/windows/file_information.h"

#include <algorithm>
#include <vector>

namespace zlv::platform {

namespace {

std::uint32_t lastError() { return static_cast<std::uint32_t>(::GetLastError()); }

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS: Windows gives 5.
HANDLE openForReading(const std::filesystem::path& path, std::uint32_t& errorCode) {
    // Sharing includes deletion, so other programs can write, rename or delete the file while it
    // is being read.
    HANDLE h =
        ::CreateFileW(win32LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) errorCode = lastError();
    return h;
}

// Appends to out until the file ends or out holds limit bytes; 0 means no limit. The limit counts
// what out already contains. With an empty out and a limit of 100000, full reads take 65536 bytes
// and then 34464.
bool readInto(HANDLE h, std::string& out, std::size_t limit, std::uint32_t& errorCode) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::size_t want = buffer.size();
        if (limit != 0) {
            if (out.size() >= limit) return true;
            want = std::min(want, limit - out.size());
        }
        DWORD got = 0;
        if (!::ReadFile(h, buffer.data(), static_cast<DWORD>(want), &got, nullptr)) {
            errorCode = lastError();
            return false;
        }
        // A successful read of zero bytes is the end of the file.
        if (got == 0) return true;
        out.append(buffer.data(), got);
    }
}

}  // namespace

// opened separates a file that could not be opened from one that failed while being read. In the
// second case out keeps the bytes read before the error.
bool readFileBytes(const std::filesystem::path& path, std::string& out, bool& opened, std::uint32_t& errorCode) {
    out.clear();
    HANDLE h = openForReading(path, errorCode);
    opened = h != INVALID_HANDLE_VALUE;
    if (!opened) return false;
    const bool ok = readInto(h, out, 0, errorCode);
    ::CloseHandle(h);
    return ok;
}

bool readFileStart(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, bool& more,
                   std::uint32_t& errorCode) {
    out.clear();
    more = false;
    HANDLE h = openForReading(path, errorCode);
    if (h == INVALID_HANDLE_VALUE) return false;
    // A maxBytes of 0 must skip readInto, which would take it as no limit and read the whole file.
    bool ok = maxBytes == 0 || readInto(h, out, maxBytes, errorCode);
    if (ok) {
        // Tries one byte past the part returned to learn whether more follows: with maxBytes 10, a
        // file of 10 bytes gives false and one of 11 gives true.
        char next = 0;
        DWORD got = 0;
        if (!::ReadFile(h, &next, 1, &got, nullptr)) {
            errorCode = lastError();
            ok = false;
        }
        more = got > 0;
    }
    ::CloseHandle(h);
    return ok;
}

bool readFileInPieces(const std::filesystem::path& path, std::size_t pieceBytes,
                      const std::function<void(std::string_view)>& take, std::uint32_t& errorCode) {
    HANDLE h = openForReading(path, errorCode);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::string piece;
    bool ok = true;
    // Each round continues where the file position stands, and a piece is shorter than pieceBytes
    // only at the end of the file. With pieceBytes 0 the whole file arrives as one piece.
    for (;;) {
        piece.clear();
        if (!readInto(h, piece, pieceBytes, errorCode)) {
            ok = false;
            break;
        }
        if (piece.empty()) break;
        // The view points into piece, which the next round clears, so take must copy whatever it
        // wants to keep. An empty file causes no call.
        take(piece);
    }
    ::CloseHandle(h);
    return ok;
}

bool writeFileBytes(const std::filesystem::path& path, std::string_view data, FileWriteMode mode,
                    std::uint32_t& errorCode, bool* opened) {
    if (opened) *opened = false;
    const bool append = mode == FileWriteMode::Append || mode == FileWriteMode::AppendText;
    // Declared outside the block below because data points into it until the write is done.
    std::string translated;
    if (mode == FileWriteMode::AppendText || mode == FileWriteMode::ReplaceText) {
        translated.reserve(data.size());
        for (const char c : data) {
            // The text modes put a carriage return before each line feed, so a, line feed, b grows
            // from 3 to 4 bytes.
            if (c == '\n') translated += '\r';
            translated += c;
        }
        data = translated;
    }
    // Appending with FILE_APPEND_DATA alone: every write lands at the end,
    // also when another program appends to the same file.
    HANDLE h = ::CreateFileW(win32LongPath(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    if (opened) *opened = true;
    bool ok = writeWholeBuffer(reinterpret_cast<NativeFileHandle>(h),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(), errorCode);
    // A failed close makes the write fail too, but it does not replace the error of an earlier
    // failed write.
    if (!::CloseHandle(h) && ok) {
        errorCode = lastError();
        ok = false;
    }
    return ok;
}

bool readLastWriteTime(const std::filesystem::path& path, std::chrono::system_clock::time_point& time,
                       std::uint32_t& errorCode) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!windows::fileInformationOf(path, info, errorCode)) return false;
    // 100-nanosecond ticks since 1601-01-01; the system clock counts from 1970.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    // The two 32-bit halves are joined as unsigned values, so the low half cannot carry a sign
    // into the high one.
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    // One tick is a ten-millionth of a second, so 10000000 ticks past the offset is one second
    // after the start of 1970. Earlier times come out negative.
    const std::chrono::duration<std::int64_t, std::ratio<1, 10000000>> since(ticks - kTicksTo1970);
    time =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
    return true;
}

// Creates the file if it is missing. On success the caller owns the handle and must close it; on
// failure handle is left as it was.
bool openFileForAppending(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode) {
    HANDLE h = ::CreateFileW(win32LongPath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    handle = reinterpret_cast<NativeFileHandle>(h);
    return true;
}

// Unlike openFileForAppending, this fails when the file does not exist. Reading and writing share
// one file position, which readWholeOpenFile and writeOverStart set back to the start themselves.
bool openFileForUpdate(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode) {
    HANDLE h =
        ::CreateFileW(win32LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    handle = reinterpret_cast<NativeFileHandle>(h);
    return true;
}

// Rewinds first, so the result does not depend on earlier reads or writes; a successful read
// leaves the position at the end.
bool readWholeOpenFile(NativeFileHandle handle, std::string& out, std::uint32_t& errorCode) {
    out.clear();
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
        errorCode = lastError();
        return false;
    }
    return readInto(h, out, 0, errorCode);
}

// Overwrites from the first byte without shortening the file: 3 bytes written over 10 leave the
// last 7 in place.
bool writeOverStart(NativeFileHandle handle, std::string_view data, std::uint32_t& errorCode) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
        errorCode = lastError();
        return false;
    }
    return writeWholeBuffer(handle, reinterpret_cast<const unsigned char*>(data.data()), data.size(), errorCode);
}

// The return value says whether the question could be answered, and present holds the answer. On
// other errors, such as denied access, present is left untouched.
bool queryEntryPresent(const std::filesystem::path& path, bool& present, std::uint32_t& errorCode) {
    if (::GetFileAttributesW(win32LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        present = true;
        return true;
    }
    const DWORD error = ::GetLastError();
    // A missing parent folder also means that the entry is absent.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        present = false;
        return true;
    }
    errorCode = static_cast<std::uint32_t>(error);
    return false;
}

// Tests whether a folder can be listed by starting a search and closing it at once; the entry
// found is not used.
bool openFolderListing(const std::filesystem::path& folder, std::uint32_t& errorCode) {
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE find =
        ::FindFirstFileExW(win32LongPath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty drive root has no "." entry: listed, nothing found.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        errorCode = lastError();
        return false;
    }
    ::FindClose(find);
    return true;
}

}  // namespace zlv::platform
