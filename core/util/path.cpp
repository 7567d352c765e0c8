#include "core/util/path.h"

#include <type_traits>

#include "core/util/text.h"
#include "platform/path_compare.h"
#include "platform/process.h"

namespace zlv::core {

namespace {

using NativeChar = std::filesystem::path::value_type;

// The longest program path the program accepts, in UTF-16 code units
// (the classic module-path buffer of the product platform).
constexpr std::size_t kModulePathBuffer = 260;

}  // namespace

namespace {

// The native form of a path: UTF-16 units on the product platform, bytes
// elsewhere. On byte paths the text is taken as it is, so every name the
// file system gives round-trips exactly.
template <typename Char>
std::basic_string<Char> nativeFromUtf8(std::string_view utf8) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        const std::u16string wide = utf8ToWide(utf8);
        return std::basic_string<Char>(wide.begin(), wide.end());
    } else {
        return std::basic_string<Char>(utf8.begin(), utf8.end());
    }
}

template <typename Char>
std::string utf8FromNative(const std::basic_string<Char>& native) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        return wideToUtf8(std::u16string(native.begin(), native.end()));
    } else {
        return std::string(native.begin(), native.end());
    }
}

template <typename Char>
std::size_t utf16Length(const std::basic_string<Char>& native) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        return native.size();
    } else {
        return utf8ToWide(std::string_view(native.data(), native.size())).size();
    }
}

// Windows path rules apply where paths are UTF-16 (the product platform).
constexpr bool kWindowsPathRules = sizeof(NativeChar) == sizeof(char16_t);

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A network or device path (two leading separators, then a server or device
// name) is absolute. The standard library of the product platform does not
// take such a prefix as a root name, so the two separators are kept here
// and only the rest is brought to its normal form.
// The server and share names (or the device prefix and its first name) form
// the root, so ".." never climbs above the share.
std::filesystem::path uncLexicallyNormal(const std::string& text) {
    std::size_t pos = 2;
    std::string root;
    for (int part = 0; part < 2; ++part) {
        while (pos < text.size() && isSeparator(text[pos])) ++pos;
        const std::size_t begin = pos;
        while (pos < text.size() && !isSeparator(text[pos])) ++pos;
        if (pos == begin) break;
        if (!root.empty()) root.push_back('\\');
        root.append(text, begin, pos - begin);
    }
    while (pos < text.size() && isSeparator(text[pos])) ++pos;
    std::string tail = pathToUtf8(utf8ToPath(text.substr(pos)).lexically_normal());
    // Leading ".." components stay at the root.
    while (tail == ".." || tail.rfind("..\\", 0) == 0 || tail.rfind("../", 0) == 0)
        tail.erase(0, tail.size() > 2 ? 3 : 2);
    if (tail == ".") tail.clear();
    std::string out = "\\\\" + root;
    if (!tail.empty()) out += "\\" + tail;
    else if (pos < text.size() || isSeparator(text.back()))
        out += "\\";
    return utf8ToPath(out);
}

}  // namespace

std::filesystem::path utf8ToPath(std::string_view utf8) {
    return std::filesystem::path(nativeFromUtf8<NativeChar>(utf8));
}

std::string pathToUtf8(const std::filesystem::path& path) { return utf8FromNative(path.native()); }

std::filesystem::path executableFolder() {
    const std::filesystem::path exe = platform::executablePath();
    if (exe.empty() || utf16Length(exe.native()) >= kModulePathBuffer) return {};
    return exe.parent_path();
}

std::filesystem::path resolveConfiguredPath(std::string_view configured, const std::filesystem::path& base) {
    const std::string text = trimAsciiWhitespace(configured);
    if (text.empty()) return {};
    if (kWindowsPathRules && text.size() > 2 && isSeparator(text[0]) && isSeparator(text[1])) {
        return uncLexicallyNormal(text);
    }
    const std::filesystem::path p = utf8ToPath(text);
    if (p.is_absolute()) return p.lexically_normal();
    if (!base.empty()) return (base / p).lexically_normal();
    return p.lexically_normal();
}

std::filesystem::path resolveAgainstExecutableFolder(std::string_view configured) {
    // Only a relative setting needs the program's folder; an absolute one is
    // resolved without asking the system where the program lies (this runs
    // for every frame a plan sends).
    const std::string text = trimAsciiWhitespace(configured);
    const bool unc = kWindowsPathRules && text.size() > 2 && isSeparator(text[0]) && isSeparator(text[1]);
    if (!text.empty() && (unc || utf8ToPath(text).is_absolute())) return resolveConfiguredPath(text, {});
    return resolveConfiguredPath(configured, executableFolder());
}

std::string normalizePathForComparison(const std::filesystem::path& path) {
    const std::string raw = pathToUtf8(path);
    const bool unc = kWindowsPathRules && raw.size() > 2 && isSeparator(raw[0]) && isSeparator(raw[1]);
    std::string text = pathToUtf8(unc ? uncLexicallyNormal(raw) : path.lexically_normal());
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    while (text.size() > 1 && text.back() == '/') {
        const bool driveRoot = text.size() == 3 && text[1] == ':' &&
                               ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
        if (driveRoot) break;
        text.pop_back();
    }
    return text;
}

bool pathsEqualIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() && b.empty()) return true;
    if (a.empty() || b.empty()) return false;
    const std::u16string x = utf8ToWide(normalizePathForComparison(a));
    const std::u16string y = utf8ToWide(normalizePathForComparison(b));
    return platform::compareOrdinalIgnoreCase(x, y) == 0;
}

}  // namespace zlv::core
