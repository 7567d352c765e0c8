/*
 * Asks ntdll's RtlGetVersion for the build number, since GetVersionExW may report an older Windows
 * depending on the program's manifest; any failed step gives nullopt.
 */
#include "platform/os_info.h"

#include <windows.h>

namespace zlv::platform {

namespace {
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
}

std::optional<std::uint32_t> windowsBuildNumber() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (fn == nullptr) return std::nullopt;
    OSVERSIONINFOW info{};
    // Must be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (fn(&info) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(info.dwBuildNumber);
}

}  // namespace zlv::platform
