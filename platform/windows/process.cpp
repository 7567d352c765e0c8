#include "platform/process.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace zlv::platform {

namespace {

bool handleUsable(DWORD which) {
    HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = ::GetFileType(h);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

void repairConsoleStreams() {
    const bool outOk = handleUsable(STD_OUTPUT_HANDLE);
    const bool errOk = handleUsable(STD_ERROR_HANDLE);
    const bool inOk = handleUsable(STD_INPUT_HANDLE);
    if (outOk && errOk && inOk) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* f = nullptr;
    if (!outOk) f = std::freopen("CONOUT$", "w", stdout);
    if (!errOk) f = std::freopen("CONOUT$", "w", stderr);
    if (!inOk) f = std::freopen("CONIN$", "r", stdin);
    (void)f;
}

std::filesystem::path narrowArgumentToPath(const std::string& argument) {
    if (argument.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, argument.data(), static_cast<int>(argument.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, argument.data(), static_cast<int>(argument.size()), w.data(), n);
    return std::filesystem::path(w);
}

std::filesystem::path executablePath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::uint64_t currentThreadId() { return static_cast<std::uint64_t>(::GetCurrentThreadId()); }

}  // namespace zlv::platform
