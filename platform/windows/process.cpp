/*
 * Gives the program its arguments as UTF-8, the path of its own executable and its process and
 * thread ids. Arguments come from the wide command line when all of it converts; otherwise the
 * narrow argc and argv are converted one by one.
 */
#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "platform/text_encoding.h"

namespace zlv::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // The wide command line, split by the Windows rules for command lines.
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count); wide != nullptr) {
        std::vector<std::string> arguments;
        bool converted = count > 0;
        for (int i = 0; converted && i < count; ++i) {
            std::string utf8;
            // One argument that fails ends the loop and drops the whole wide list, so a result
            // never mixes the two sources.
            converted = utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i]), std::wcslen(wide[i]), utf8);
            arguments.push_back(std::move(utf8));
        }
        ::LocalFree(wide);
        if (converted) return arguments;
    }
    // The narrow arguments, which are in the ANSI code page.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv != nullptr; ++i) {
        const std::string narrow = argv[i] != nullptr ? argv[i] : "";
        std::u16string wide;
        std::string utf8;
        const bool ok =
            narrowToUtf16(narrow.data(), narrow.size(), wide) && utf16ToUtf8(wide.data(), wide.size(), utf8);
        // An argument that does not convert is kept as its raw bytes, so positions still match
        // argv.
        arguments.push_back(ok ? utf8 : narrow);
    }
    return arguments;
}

std::filesystem::path executablePath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A full buffer means a cut-off path, so the size doubles from 260 and the last try is
        // with 33280 units.
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::uint64_t currentThreadId() { return static_cast<std::uint64_t>(::GetCurrentThreadId()); }

}  // namespace zlv::platform
