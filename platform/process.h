#pragma once
// Process-level services of the platform: console streams, arguments,
// the executable's own location and identity.

#include <cstdint>
#include <filesystem>
#include <string>

namespace zlv::platform {

// Console repair for the command-line tools of a program built for the
// graphical subsystem: a standard handle counts as usable only when it is a
// disk file or a pipe; when one is not, attach to the parent's console and
// reopen the unusable streams on it. Failures are ignored. No-op on POSIX.
void repairConsoleStreams();

// A path from a narrow command-line argument (the system's narrow code page
// on Windows, UTF-8 elsewhere).
std::filesystem::path narrowArgumentToPath(const std::string& argument);

// The full path of the running executable; empty when it cannot be found.
std::filesystem::path executablePath();

std::uint32_t currentProcessId();
std::uint64_t currentThreadId();

}  // namespace zlv::platform
