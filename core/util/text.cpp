/*
 * Holds the string helpers and the conversions between UTF-8, UTF-16 and Windows-1251. Trimming,
 * splitting, escaping and letter case act on ASCII byte values, so multi-byte UTF-8 sequences pass
 * through whole. The conversions delegate to the platform layer and differ in what they do around
 * it: whether they stop at a NUL, whether they try a second code page, and how they report
 * failure.
 */
#include "core/util/text.h"

#include <stdexcept>

#include "platform/text_encoding.h"

namespace zlv::core {

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // As unsigned char, bytes from 0x80 up compare above 0x20 and are kept; a signed char
        // would make them look like control bytes.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            static const char* const kHex = "0123456789ABCDEF";
            out += "\\x";
            // High nibble first: byte 0x1B becomes \x1B.
            out += kHex[b >> 4];
            out += kHex[b & 15u];
        }
    }
    return out;
}

namespace {

bool isAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// The view points into the caller's characters and must not outlive them. All-blank text gives an
// empty view.
std::string_view trimmedAsciiWhitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isAsciiWhitespace(text[begin])) ++begin;
    while (end > begin && isAsciiWhitespace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string trimAsciiWhitespace(std::string_view text) { return std::string(trimmedAsciiWhitespace(text)); }

// The fields are views into text, so its characters must outlive them. "a\t\tb" gives three fields
// with an empty middle one, and empty text gives one empty field.
std::vector<std::string_view> splitTabFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::u16string utf8ToWide(std::string_view utf8) {
    std::u16string out;
    if (utf8.empty()) return out;
    if (platform::utf8ToUtf16(utf8.data(), utf8.size(), out)) return out;
    // Reached only when the UTF-8 conversion reports failure. If this attempt fails too, the
    // function throws, unlike the other conversions here, which clear their result.
    if (platform::narrowToUtf16(utf8.data(), utf8.size(), out)) return out;
    throw std::runtime_error("text conversion to UTF-16 failed");
}

std::string wideToUtf8(std::u16string_view wide) {
    const std::size_t nul = wide.find(u'\0');
    if (nul != std::u16string_view::npos) wide = wide.substr(0, nul);
    std::string out;
    if (wide.empty()) return out;
    // Clearing guarantees an empty text on failure, whatever the platform call left in out.
    if (!platform::utf16ToUtf8(wide.data(), wide.size(), out)) out.clear();
    return out;
}

std::u16string widenUtf8(std::string_view utf8) {
    const std::size_t nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    std::u16string out;
    if (utf8.empty()) return out;
    if (!platform::utf8ToUtf16(utf8.data(), utf8.size(), out)) out.clear();
    return out;
}

std::string narrowToUtf8(std::u16string_view wide) { return wideToUtf8(wide); }

std::u16string decodeUtf8(const char* data, std::size_t size) {
    std::u16string out;
    // A null pointer counts as empty input, whatever size says.
    if (data == nullptr || size == 0) return out;
    if (!platform::utf8ToUtf16(data, size, out)) out.clear();
    return out;
}

std::string encodeUtf8(const char16_t* data, std::size_t size) {
    std::string out;
    if (data == nullptr || size == 0) return out;
    if (!platform::utf16ToUtf8(data, size, out)) out.clear();
    return out;
}

std::u16string cp1251ToUtf16(std::string_view bytes, bool& ok) {
    std::u16string out;
    // Empty input goes to the platform as well, so ok is the platform's verdict in that case too.
    ok = platform::cp1251ToUtf16(bytes.data(), bytes.size(), out);
    if (!ok) out.clear();
    return out;
}

std::string utf16ToCp1251(std::u16string_view wide) {
    std::string out;
    if (wide.empty()) return out;
    if (!platform::utf16ToCp1251(wide.data(), wide.size(), out)) out.clear();
    return out;
}

}  // namespace zlv::core
