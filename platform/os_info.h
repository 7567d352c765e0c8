#pragma once
// Facts about the running operating system.

#include <cstdint>
#include <optional>

namespace zlv::platform {

// The Windows build number (from RtlGetVersion, looked up in ntdll.dll at run
// time); none when it cannot be read or on other systems.
std::optional<std::uint32_t> windowsBuildNumber();

}  // namespace zlv::platform
