#pragma once
// errno values expressed as the nearest Windows system error code, so the
// portable code can key on one set of codes. An errno without a close Windows
// counterpart is carried in the application-defined range (bit 29 set) and
// keeps its own text.

#include <cstdint>
#include <string>

namespace zlv::platform::posix {

inline constexpr std::uint32_t kCustomerCodeBit = 0x20000000u;

// What the call was doing decides ENOENT: a missing file (2) or a missing
// folder on the way to it (3).
enum class ErrnoContext { File, PathToNew };

std::uint32_t win32CodeFromErrno(int err, ErrnoContext context = ErrnoContext::File);
// The errno whose strerror text stands for a Windows code; 0 when none.
int errnoFromWin32Code(std::uint32_t code);
// strerror's text, thread-safe.
std::string errnoText(int err);

}  // namespace zlv::platform::posix
