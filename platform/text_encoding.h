#pragma once
// Code-page conversions of the operating system: UTF-8, UTF-16, the
// Windows-1251 code page and the system's narrow (ANSI) code page.

#include <cstddef>
#include <string>

namespace zlv::platform {

// UTF-8 to UTF-16 without rejecting invalid input (invalid sequences become
// U+FFFD). The whole counted input is converted, zero bytes included.
// False when the conversion failed; an empty input gives true and nothing.
bool utf8ToUtf16(const char* data, std::size_t size, std::u16string& out);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
bool utf16ToUtf8(const char16_t* data, std::size_t size, std::string& out);
// The system's narrow (ANSI) code page to UTF-16: CP_ACP on Windows;
// Windows-1251 elsewhere, the code page of the shops the program serves.
bool narrowToUtf16(const char* data, std::size_t size, std::u16string& out);
// Windows-1251 bytes to UTF-16, one unit per byte (every byte maps; the
// unassigned 0x98 becomes the C1 control U+0098, as on Windows).
bool cp1251ToUtf16(const char* data, std::size_t size, std::u16string& out);
// UTF-16 to Windows-1251. Characters without a mapping become a best-fit
// letter where the converter has one, else one "?" each: a character
// outside the Basic Multilingual Plane (a surrogate pair) gives one "?", as
// does an unpaired surrogate.
bool utf16ToCp1251(const char16_t* data, std::size_t size, std::string& out);

}  // namespace zlv::platform
