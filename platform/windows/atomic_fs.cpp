// The Win32 file calls behind atomic writes.

#include "platform/atomic_fs.h"

#include <windows.h>

#include "platform/win32_long_path.h"

#include <limits>

namespace zlv::platform {

namespace {

HANDLE toHandle(NativeFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

std::uint32_t lastError() { return static_cast<std::uint32_t>(::GetLastError()); }

// Converts in two calls: the first only measures, the second fills a string of exactly that size.
// Because the length is passed explicitly, no terminating zero is counted; one unit U+00E9 gives n
// = 2. A length of zero returns early, since the system call treats it as an error.
std::string wideToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// Gives an empty string when the system has no text for the code in that language, which
// systemErrorText uses to move on to the next one. With FORMAT_MESSAGE_ALLOCATE_BUFFER the system
// allocates the text and stores its address in buffer, hence the cast, and LocalFree must release
// it.
std::string formatMessageIn(DWORD code, DWORD languageId) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                         nullptr, code, languageId, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) text = wideToUtf8(buffer, static_cast<int>(n));
    if (buffer != nullptr) ::LocalFree(buffer);
    return text;
}

}  // namespace

// CREATE_NEW makes an existing file an error instead of truncating it, and share mode 0 keeps
// others from opening the file until the handle is closed. On failure handle is left untouched.
bool createNewFileExclusive(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode) {
    HANDLE h = ::CreateFileW(win32LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = lastError();
        return false;
    }
    handle = reinterpret_cast<NativeFileHandle>(h);
    return true;
}

bool writeWholeBuffer(NativeFileHandle handle, const unsigned char* data, std::size_t size, std::uint32_t& errorCode) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t remaining = size - done;
        // WriteFile takes a 32-bit count, so larger buffers go in pieces: 5368709120 bytes become
        // 4294967295 and then 1073741825.
        const DWORD chunk = remaining > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                          : static_cast<DWORD>(remaining);
        DWORD written = 0;
        if (!::WriteFile(toHandle(handle), data + done, chunk, &written, nullptr)) {
            errorCode = lastError();
            return false;
        }
        // A successful call that wrote nothing would otherwise repeat this loop forever.
        if (written == 0) {
            errorCode = ERROR_WRITE_FAULT;
            return false;
        }
        done += written;
    }
    return true;
}

bool flushFileToDisk(NativeFileHandle handle, std::uint32_t& errorCode) {
    if (!::FlushFileBuffers(toHandle(handle))) {
        errorCode = lastError();
        return false;
    }
    return true;
}

bool closeFileHandle(NativeFileHandle handle, std::uint32_t& errorCode) {
    if (!::CloseHandle(toHandle(handle))) {
        errorCode = lastError();
        return false;
    }
    return true;
}

// MOVEFILE_WRITE_THROUGH holds the call back until the move has reached the disk. Without
// MOVEFILE_COPY_ALLOWED, a target on another volume fails rather than being copied. A source from
// createNewFileExclusive must be closed first, as its handle shares nothing.
bool replaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::uint32_t& errorCode, std::string* /*notice*/) {
    if (!::MoveFileExW(win32LongPath(from).c_str(), win32LongPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errorCode = lastError();
        return false;
    }
    return true;
}

// Without the write-through flag, success does not mean that the rename is on disk yet.
bool replaceFileLazily(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    if (!::MoveFileExW(win32LongPath(from).c_str(), win32LongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        errorCode = lastError();
        return false;
    }
    return true;
}

bool deleteFileAt(const std::filesystem::path& path, std::uint32_t& errorCode) {
    if (!::DeleteFileW(win32LongPath(path).c_str())) {
        errorCode = lastError();
        return false;
    }
    return true;
}

// Tries US English, then the system default language, then the neutral lookup; the result is empty
// if none has a text.
std::string systemErrorText(std::uint32_t errorCode) {
    const DWORD code = static_cast<DWORD>(errorCode);
    std::string text = formatMessageIn(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty()) text = formatMessageIn(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT));
    if (text.empty()) text = formatMessageIn(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    return text;
}

}  // namespace zlv::platform
