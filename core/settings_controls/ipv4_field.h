#pragma once
// The register's network address as four octet fields (controls 68-71), or
// one plain field (67) while the configured host is not made of digits and
// dots. Typing, deleting and pasting are functions of a state returning the
// new state and flags; host names can only come from the settings file and
// stay in rawText until the operator replaces them. The parser is the one
// the settings validation uses (core/util/ipv4.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/ipv4.h"

namespace zlv::settingswin {

using core::Ipv4ParseResult;
using core::normalizeIpv4Text;
using core::parseIpv4Text;

struct Ipv4FieldState {
    std::array<std::string, 4> octets;
    std::int32_t activeOctet = 0;
    bool replaceOnType = true;  // the next digit replaces the active octet
    std::string rawText;        // a configured host that is not a dotted address

    bool operator==(const Ipv4FieldState&) const = default;
    void setOctets(std::array<std::string, 4> values) { octets = std::move(values); }
};

struct Ipv4EditResult {
    Ipv4FieldState state;
    bool handled = false;
    bool changed = false;
    bool focusMoved = false;
};

inline constexpr std::int32_t kFirstOctetControl = 68;

// Appends ch when the octet stays 1-3 digits below 256; false (octet
// unchanged) otherwise. Leading zeros are allowed while typing.
bool canAppendDigit(std::string& octet, char16_t ch);
// Trimmed text of digits and dots only; an empty text counts.
bool isIpv4LikeText(std::string_view text);
Ipv4FieldState ipv4FieldFromText(std::string_view text);
// rawText when set; empty when all octets are; else the octets joined by
// "." (empty ones included, so "10..." while the rest is typed).
std::string composeIpv4Text(const Ipv4FieldState& state);

Ipv4EditResult ipv4TypeCharacter(const Ipv4FieldState& state, char16_t ch);
// Backspace and Delete alike.
Ipv4EditResult ipv4DeleteCharacter(const Ipv4FieldState& state);
Ipv4EditResult ipv4PasteText(const Ipv4FieldState& state, std::string_view text);

// 68-71 always; 67 while the page shows the single field.
bool isIpv4OctetControl(bool octetsShown, std::int32_t id);

}  // namespace zlv::settingswin
