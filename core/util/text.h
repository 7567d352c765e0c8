#pragma once
// Text crossing points: UTF-8 (the program's own text), UTF-16 (what the
// operating system and the register's code page converter speak) and
// Windows-1251 (the register's and the point-of-sale program's code page).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::core {

// Removes blank, tab, line feed, vertical tab, form feed and carriage return
// from both ends.
std::string trimAsciiWhitespace(std::string_view text);
// The same as a view into text.
std::string_view trimmedAsciiWhitespace(std::string_view text);

// A name or message fit to print on one line: TAB, LF and CR become \t, \n
// and \r, every other control byte (below 0x20, and 0x7F) \xNN; the rest is
// kept. A crafted job name cannot start a line of its own.
std::string escapeControlCharacters(std::string_view text);

// ASCII-only letter case changes; other bytes are left alone.
// The fields of a TAB-separated text: each TAB ends a field, the text after
// the last TAB is one too (possibly empty).
std::vector<std::string_view> splitTabFields(std::string_view text);

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// UTF-8 to UTF-16. Embedded zero bytes are converted like any other
// character; invalid sequences become U+FFFD. Should the conversion fail
// outright, the bytes are read in the system's narrow code page instead.
std::u16string utf8ToWide(std::string_view utf8);
// UTF-16 to UTF-8, up to the first NUL character. Unpaired surrogates become
// U+FFFD; a failed conversion gives an empty text.
std::string wideToUtf8(std::u16string_view wide);

// The pair used by the graphical application: widenUtf8 stops at the first
// zero byte and has no code-page fallback; narrowToUtf8 is wideToUtf8.
std::u16string widenUtf8(std::string_view utf8);
std::string narrowToUtf8(std::u16string_view wide);

// Counted conversions without any fallback, converting the whole input
// (NUL characters included). Invalid input becomes U+FFFD; empty input or
// a conversion that yields nothing gives an empty result.
std::u16string decodeUtf8(const char* data, std::size_t size);
inline std::u16string decodeUtf8(std::string_view utf8) { return decodeUtf8(utf8.data(), utf8.size()); }
std::string encodeUtf8(const char16_t* data, std::size_t size);
inline std::string encodeUtf8(std::u16string_view wide) { return encodeUtf8(wide.data(), wide.size()); }

// Windows-1251 bytes to UTF-16. ok is false when the conversion failed (the
// result is then empty).
std::u16string cp1251ToUtf16(std::string_view bytes, bool& ok);
// UTF-16 to Windows-1251 bytes. Characters the code page lacks become a
// best-fit letter where the platform converter has one, else its default
// character ("?"). An empty result means the conversion failed or the input
// was empty.
std::string utf16ToCp1251(std::u16string_view wide);

}  // namespace zlv::core
