#pragma once
// SHA-256 digests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zlv::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of size bytes at data. True with the digest in out, or false with
// error naming the step that failed (error is untouched on success).
bool sha256Digest(const void* data, std::uint32_t size, Sha256Digest& out, std::string& error);

// The digest as 64 lower-case hex digits.
std::string sha256HexText(const Sha256Digest& digest);

}  // namespace zlv::core
