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
// A name Windows gives to a device, in any case and with any extension:
// "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0"-"COM9",
// "LPT0"-"LPT9" (and with a superscript 1, 2 or 3), as in "nul.txt".
bool isReservedDeviceName(std::string_view fileName);
// On the path's own code units: no conversion, no allocation.
bool isClaimFileName(const std::filesystem::path& path);
// The waiting-job sidecar's name in any case of its ASCII letters (Windows
// finds it so); on the name's own code units.
bool isWaitingJobFileNameAnyCase(const std::filesystem::path& fileName);
// The file name without a trailing ".zlv.processing".
std::string inputNameOfClaimFile(const std::filesystem::path& path);
// A plain file name: not empty, no separator, drive, "." or "..", no
// control character.
bool isPlainFileName(std::string_view name);
// "*" any run of bytes, "?" exactly one byte, everything else itself; case
// significant; on UTF-8 bytes.
bool matchesWildcard(std::string_view name, std::string_view mask);
// A name the claim pass takes into account: not isIgnoredInputName, and the
// mask is "*" or matchesWildcard. The same answer as on the name's UTF-8
// form, but the usual rejections (a name outside the mask, a result file)
// are made on the name's own code units without converting or allocating:
// a folder of thousands of other files costs no allocation per name.
bool isCandidateInputName(const std::filesystem::path& fileName, std::string_view mask);

}  // namespace zlv::core
