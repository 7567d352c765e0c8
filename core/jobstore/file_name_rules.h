#pragma once
// The names in the input folder shared with the point-of-sale program: which
// names are job files, the names of the legacy claim files and of the
// waiting-job sidecar, plain file names and the input mask's wildcard. Names
// only: nothing here touches the file system.

#include <filesystem>
#include <string>
#include <string_view>

namespace zlv::core {

inline constexpr std::string_view kWaitingJobFileName = "Zelvane.waiting-job";
inline constexpr std::string_view kClaimFileSuffix = ".zlv.processing";

// Names never claimed and never reported: empty, leading ".", ending
// ".tmp", ".out" or ".zlv.processing", the sidecar's name.
bool isIgnoredInputName(std::string_view fileName);
// Why the job store or Windows programs cannot take a file of this name (one
// holding a control character, ending in a dot or a space, or a reserved
// device name such as "CON.inp", "com1.txt", "CONIN$.inp" or "COM0.inp"), so
// that the bridge leaves it and says so once; empty for an ordinary name.
std::string unclaimableInputNameReason(std::string_view fileName);
bool isClaimFileName(const std::filesystem::path& path);
// The file name without a trailing ".zlv.processing".
std::string inputNameOfClaimFile(const std::filesystem::path& path);
// A plain file name: not empty, no separator, drive, "." or "..", no
// control character.
bool isPlainFileName(std::string_view name);
// "*" any run of bytes, "?" exactly one byte, everything else itself; case
// significant; on UTF-8 bytes.
bool matchesWildcard(std::string_view name, std::string_view mask);

}  // namespace zlv::core
