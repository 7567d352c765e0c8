#include "platform/text_encoding.h"

#include <windows.h>

#include <climits>
#include <string>

namespace zlv::platform {

namespace {

bool toWide(UINT codePage, const char* data, std::size_t size, std::u16string& out) {
    out.clear();
    if (size == 0) return true;
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    const int n = ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
    if (n <= 0) return false;
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), w.data(), n) != n) return false;
    out.assign(w.begin(), w.end());
    return true;
}

bool fromWide(UINT codePage, const char16_t* data, std::size_t size, std::string& out) {
    out.clear();
    if (size == 0) return true;
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    const wchar_t* w = reinterpret_cast<const wchar_t*>(data);
    const int n = ::WideCharToMultiByte(codePage, 0, w, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(codePage, 0, w, static_cast<int>(size), out.data(), n, nullptr, nullptr) != n) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

bool utf8ToUtf16(const char* data, std::size_t size, std::u16string& out) { return toWide(CP_UTF8, data, size, out); }

bool utf16ToUtf8(const char16_t* data, std::size_t size, std::string& out) {
    return fromWide(CP_UTF8, data, size, out);
}

bool narrowToUtf16(const char* data, std::size_t size, std::u16string& out) { return toWide(CP_ACP, data, size, out); }

bool cp1251ToUtf16(const char* data, std::size_t size, std::u16string& out) { return toWide(1251, data, size, out); }

// The converter takes each half of a surrogate pair for a character of its
// own and gives "??" for one character outside the Basic Multilingual Plane.
// No such character has a mapping in the code page, so each pair becomes the
// one "?" it stands for before the conversion, as the POSIX build converts it.
bool utf16ToCp1251(const char16_t* data, std::size_t size, std::string& out) {
    const auto pairAt = [&](std::size_t i) {
        return i + 1 < size && data[i] >= 0xD800 && data[i] <= 0xDBFF && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF;
    };
    std::size_t i = 0;
    while (i < size && !pairAt(i)) ++i;
    if (i == size) return fromWide(1251, data, size, out);
    std::u16string single(data, i);
    single.reserve(size);
    for (; i < size; ++i) {
        if (pairAt(i)) {
            single.push_back(u'?');
            ++i;
        } else {
            single.push_back(data[i]);
        }
    }
    return fromWide(1251, single.data(), single.size(), out);
}

}  // namespace zlv::platform
