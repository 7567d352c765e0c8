#pragma once
// Cryptographic digests of the operating system's provider.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zlv::platform {

// SHA-256 of size bytes at data into the 32 bytes at out. True on success;
// on failure error names the step that failed and out is unspecified.
bool sha256(const void* data, std::uint32_t size, std::uint8_t out[32], std::string& error);

}  // namespace zlv::platform
