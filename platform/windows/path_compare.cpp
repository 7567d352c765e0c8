/*
 * Orders UTF-16 strings without regard to case or locale, and converts file names to the narrow
 * code page of the process's file calls.
 */
#include "platform/path_compare.h"

#include <windows.h>

#include <climits>

namespace zlv::platform {

int compareOrdinalIgnoreCase(const std::u16string& a, const std::u16string& b) {
    // The Windows call takes int lengths, so longer strings are compared exactly, case included.
    if (a.size() > static_cast<std::size_t>(INT_MAX) || b.size() > static_cast<std::size_t>(INT_MAX)) {
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    const int r = ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                         reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()), TRUE);
    if (r == CSTR_EQUAL) return 0;
    if (r == CSTR_LESS_THAN) return -1;
    if (r == CSTR_GREATER_THAN) return 1;
    // The call failed (it cannot for valid lengths): fall back to an exact
    // comparison, which never calls two different paths equal.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string fileSystemNarrowName(const std::filesystem::path& name) {
    const std::wstring& wide = name.native();
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
    // Follows the process-wide ANSI or OEM setting, so the same name can give different bytes
    // after SetFileApisToOEM.
    const UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    // Only measures. The explicit length keeps the terminator out of n, and characters the code
    // page lacks are replaced, so the result may not convert back.
    const int n =
        ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace zlv::platform
