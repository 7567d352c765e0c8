#pragma once
// Money amounts: a signed 64-bit count of hundredths of the currency unit,
// from -(2^63-1) to 2^63-1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zlv::core {

// "12" -> 1200, "12.5" -> 1250, "-0.01" -> -1. No blanks, no "+", no comma,
// at least one digit before "." and one or two after it. Out of range has
// no value.
std::optional<std::int64_t> parseCents(std::string_view text);
// "-" when negative, whole units, ".", two digits: -150 -> "-1.50".
std::string formatCents(std::int64_t cents);

}  // namespace zlv::core
