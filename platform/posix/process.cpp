/*
 * Supplies the process's arguments, executable path and ids, using Linux's /proc and gettid for
 * the path and the thread id.
 */
#include "platform/process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace zlv::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    // A null entry becomes an empty string, since a std::string must not be built from a null
    // pointer.
    for (int i = 0; i < argc && argv != nullptr; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}

std::filesystem::path executablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint64_t currentThreadId() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

}  // namespace zlv::platform
