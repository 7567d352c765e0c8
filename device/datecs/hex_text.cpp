/*
 * Converts bytes to text for display and typed hex text back to bytes. What hexBytesText writes,
 * hexTextToBytes reads back to the same bytes, except that no bytes give an empty text, which the
 * parser refuses. printableBytesPreview loses information and has no way back. The functions share
 * only constants and helpers without state, so calls do not affect one another.
 */
#include "device/datecs/hex_text.h"

namespace zlv::device::datecs {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isHexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string hexBytesText(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Must come before the reserve: with size 0 the unsigned size * 3 - 1 would wrap to a huge
    // number. For three bytes it gives 8, the length of "01 30 2A".
    if (size == 0) return out;
    out.reserve(size * 3 - 1);
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) out.push_back(' ');
        out.push_back(kUpperHex[data[i] >> 4]);
        out.push_back(kUpperHex[data[i] & 0x0F]);
    }
    return out;
}

std::string hexBytesText(const std::vector<std::uint8_t>& bytes) { return hexBytesText(bytes.data(), bytes.size()); }

std::string printableBytesPreview(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kLimit = 64;
    std::string out;
    const std::size_t shown = bytes.size() < kLimit ? bytes.size() : kLimit;
    out.reserve(shown + 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t b = bytes[i];
        out.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
    }
    if (bytes.size() > kLimit) out += "...";
    return out;
}

HexTextParseResult hexTextToBytes(std::string_view text) {
    HexTextParseResult result;
    // Bytes gather here and reach result.bytes only after the last token has passed, so "01 30 G1"
    // returns no bytes although two tokens were good.
    std::vector<std::uint8_t> collected;
    std::size_t i = 0;
    bool anyToken = false;
    while (i < text.size()) {
        while (i < text.size() && isHexSpace(text[i])) ++i;
        if (i >= text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !isHexSpace(text[i])) ++i;
        const std::string_view token = text.substr(start, i - start);
        anyToken = true;
        // The length test also protects the reads of token[0] and token[1] below. "1", "0130" and
        // "0x30" all stop here.
        if (token.size() != 2) {
            result.errorText = "invalid hex token: " + std::string(token);
            return result;
        }
        const int hi = hexDigitValue(token[0]);
        const int lo = hexDigitValue(token[1]);
        if (hi < 0 || lo < 0) {
            result.errorText = "invalid hex character in token: " + std::string(token);
            return result;
        }
        collected.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    if (!anyToken) {
        result.errorText = "no hex bytes provided";
        return result;
    }
    result.ok = true;
    result.bytes = std::move(collected);
    return result;
}

}  // namespace zlv::device::datecs
