#pragma once
// Dotted-decimal IPv4 address texts.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zlv::core {

struct Ipv4ParseResult {
    bool ok = false;
    std::string normalized;             // "a.b.c.d" without leading zeros
    std::array<std::string, 4> octets;  // each without leading zeros
};

// Trimmed of ASCII whitespace; exactly four parts of one to three digits,
// each at most 255, separated by ".". Nothing else is accepted (no host
// names). A failed parse has ok false and empty texts.
Ipv4ParseResult parseIpv4Text(std::string_view text);

// The normalised dotted form, or nothing when the text is not an address.
std::optional<std::string> normalizeIpv4Text(std::string_view text);
inline std::optional<std::string> normalizedIpv4Text(std::string_view text) { return normalizeIpv4Text(text); }

}  // namespace zlv::core
