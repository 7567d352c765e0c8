#pragma once
#include <cstdint>

namespace zlv::core {

// True when the two bit sets have at least one bit in common.
constexpr bool testFlags(std::uint64_t a, std::uint64_t b) { return (a & b) != 0; }

}  // namespace zlv::core
