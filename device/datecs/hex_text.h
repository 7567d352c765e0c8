#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::device::datecs {

// Result of reading user-typed hex text back into bytes.
struct HexTextParseResult {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string errorText;
};

// Every byte as two upper-case hex digits, separated by single blanks
// ("01 30 2A"); no bytes give an empty text.
std::string hexBytesText(const std::vector<std::uint8_t>& bytes);
std::string hexBytesText(const std::uint8_t* data, std::size_t size);

// The first 64 bytes, printable ASCII (0x20..0x7E) as itself and every other
// byte as '.', followed by "..." when there were more than 64 bytes.
std::string printableBytesPreview(const std::vector<std::uint8_t>& bytes);

// Whitespace-separated two-digit hex tokens to bytes. On any error the byte
// list is empty and errorText names the offending token.
HexTextParseResult hexTextToBytes(std::string_view text);

}  // namespace zlv::device::datecs
