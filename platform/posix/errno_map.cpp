#include "platform/posix/errno_map.h"

#include <cerrno>
#include <cstring>

namespace zlv::platform::posix {

namespace {

struct Pair {
    int err;
    std::uint32_t code;
};

// First match wins in both directions.
constexpr Pair kPairs[] = {
    {ENOENT, 2},   // ERROR_FILE_NOT_FOUND
    {ENOENT, 3},   // ERROR_PATH_NOT_FOUND
    {ENOTDIR, 3},  // ERROR_PATH_NOT_FOUND
    {EMFILE, 4},   // ERROR_TOO_MANY_OPEN_FILES
    {ENFILE, 4},
    {EACCES, 5},  // ERROR_ACCESS_DENIED
    {EPERM, 5},
    {EISDIR, 5},
    {EBADF, 6},     // ERROR_INVALID_HANDLE
    {ENOMEM, 8},    // ERROR_NOT_ENOUGH_MEMORY
    {EXDEV, 17},    // ERROR_NOT_SAME_DEVICE
    {EROFS, 19},    // ERROR_WRITE_PROTECT
    {EIO, 29},      // ERROR_WRITE_FAULT
    {EBUSY, 32},    // ERROR_SHARING_VIOLATION
    {EEXIST, 80},   // ERROR_FILE_EXISTS
    {EINVAL, 87},   // ERROR_INVALID_PARAMETER
    {ENOSPC, 112},  // ERROR_DISK_FULL
    {EDQUOT, 112},
    {ENAMETOOLONG, 206},  // ERROR_FILENAME_EXCED_RANGE
    {ENOTEMPTY, 145},     // ERROR_DIR_NOT_EMPTY
    {ELOOP, 1921},        // ERROR_CANT_RESOLVE_FILENAME
    // Sockets, as Windows Sockets numbers them.
    {EWOULDBLOCK, 10035},    // WSAEWOULDBLOCK
    {EADDRNOTAVAIL, 10049},  // WSAEADDRNOTAVAIL
    {ENETUNREACH, 10051},    // WSAENETUNREACH
    {ECONNABORTED, 10053},   // WSAECONNABORTED
    {ECONNRESET, 10054},     // WSAECONNRESET
    {ENOTCONN, 10057},       // WSAENOTCONN
    {EPIPE, 10058},          // WSAESHUTDOWN
    {ETIMEDOUT, 10060},      // WSAETIMEDOUT
    {ECONNREFUSED, 10061},   // WSAECONNREFUSED
    {EHOSTUNREACH, 10065},   // WSAEHOSTUNREACH
};

}  // namespace

std::uint32_t win32CodeFromErrno(int err, ErrnoContext context) {
    if (err == ENOENT) return context == ErrnoContext::PathToNew ? 3u : 2u;
    for (const auto& p : kPairs) {
        if (p.err == err) return p.code;
    }
    return kCustomerCodeBit | static_cast<std::uint32_t>(err & 0xFFFF);
}

int errnoFromWin32Code(std::uint32_t code) {
    if ((code & kCustomerCodeBit) != 0) return static_cast<int>(code & 0xFFFF);
    for (const auto& p : kPairs) {
        if (p.code == code) return p.err;
    }
    return 0;
}

namespace {
// strerror_r comes in two shapes; take whichever this C library has.
[[maybe_unused]] std::string fromStrerror(int result, const char* buffer) {
    return result == 0 ? std::string(buffer) : std::string();
}
[[maybe_unused]] std::string fromStrerror(const char* result, const char*) {
    return result ? std::string(result) : std::string();
}
}  // namespace

std::string errnoText(int err) {
    char buffer[256] = {};
    return fromStrerror(::strerror_r(err, buffer, sizeof buffer), buffer);
}

}  // namespace zlv::platform::posix
