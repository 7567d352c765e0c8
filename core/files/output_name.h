#pragma once
// Result file names: the job file's stem, optionally "_" and a timestamp
// from a pattern; the caller appends the output extension.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/clock.h"

namespace zlv::core {

struct OutputNameRequest {
    std::string inputFileName;  // the job file's name, no folder
    std::filesystem::path outputFolder;
    std::string outputExtension;
    bool appendDateTimeToOutput = false;
    std::string outputDateTimeFormat;
    // Gives the current time and the local time zone; the system clock when
    // null.
    const Clock* clock = nullptr;
};

// The result file's name without extension.
std::string makeOutputFileName(const OutputNameRequest& request);
// The same name in its two parts: the job file's stem, which a name too long
// for the file system may lose characters of, and "_" with the timestamp
// (empty without appendDateTimeToOutput), which it never does.
struct OutputNameParts {
    std::string stem;
    std::string dateTime;
};
OutputNameParts makeOutputNameParts(const OutputNameRequest& request);

// The longest file name the file systems keep: 255 units of the name's
// native form (UTF-16 code units on Windows, bytes elsewhere).
inline constexpr std::size_t kFileNameLimit = 255;
// stem + tail (a suffix and the extension, kept whole), the stem shortened at
// a character boundary where needed so that the name fits kFileNameLimit.
std::string fitFileName(std::string_view stem, std::string_view tail);

// "out" gives ".out"; ".out" and "" stay as they are.
std::string normalizeExtension(std::string_view extension);

// Expands yyyy, MM, dd, HH, mm, ss and fff (case-sensitive, never
// overlapping) for a time given in 100-nanosecond ticks since 1970-01-01 UTC,
// in the local time of clock; every other character is copied.
std::string formatDateTimePattern(std::int64_t ticksSince1970, std::string_view pattern,
                                  const Clock& clock = systemClock());

// The first character of text that a file name cannot hold on the file
// systems the program writes to: "/", "\\", ":", "*", "?", "\"", "<", ">",
// "|" or a control character. None when there is none.
std::optional<char> forbiddenFileNameCharacter(std::string_view text);
// The character as a message shows it: "'/'", or "a control character".
std::string describeFileNameCharacter(char c);

// Position of the last ".", or none for an empty text or one without ".".
std::optional<std::size_t> findExtensionDot(std::string_view text);

std::string formatUnsigned(std::uint64_t value);

}  // namespace zlv::core
