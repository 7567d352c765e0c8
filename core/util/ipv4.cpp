/*
 * Parses dotted-decimal text in two passes: the first sorts the digits into four parts, the second
 * range-checks each part and rebuilds it without leading zeros. The normalizing call is a thin
 * layer over the parse.
 */
#include "core/util/ipv4.h"

#include "core/util/text.h"

namespace zlv::core {

Ipv4ParseResult parseIpv4Text(std::string_view text) {
    const std::string trimmed = trimAsciiWhitespace(text);
    // Stays empty and is returned for each rejection, so octets already written to result never
    // leave with a failed parse.
    Ipv4ParseResult failed;
    if (trimmed.empty()) return failed;
    std::array<std::string, 4> parts;
    std::size_t count = 1;
    for (char c : trimmed) {
        if (c == '.') {
            if (++count > 4) return failed;
            continue;
        }
        if (c < '0' || c > '9') return failed;
        parts[count - 1].push_back(c);
    }
    if (count != 4) return failed;
    Ipv4ParseResult result;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part.size() > 3) return failed;
        // Between one and three digits reach stoi, so it cannot throw. "010" is read as decimal 10
        // and written back as "10".
        const int value = std::stoi(part);
        if (value > 255) return failed;
        result.octets[i] = std::to_string(value);
        if (i > 0) result.normalized.push_back('.');
        result.normalized += result.octets[i];
    }
    result.ok = true;
    return result;
}

std::optional<std::string> normalizeIpv4Text(std::string_view text) {
    Ipv4ParseResult r = parseIpv4Text(text);
    if (!r.ok) return std::nullopt;
    return std::move(r.normalized);
}

}  // namespace zlv::core
