/*
 * Answers nullopt, as a POSIX system has no Windows build number.
 */
#include "platform/os_info.h"

namespace zlv::platform {

std::optional<std::uint32_t> windowsBuildNumber() { return std::nullopt; }

}  // namespace zlv::platform
