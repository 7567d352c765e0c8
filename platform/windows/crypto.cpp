/*
 * Computes the SHA-256 of one memory block through the Windows CNG provider, opening and closing
 * the provider and hash object within each call; on failure, error names the step that failed.
 */
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>

namespace zlv::platform {

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors are
// negative.
bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

bool sha256(const void* data, std::uint32_t size, std::uint8_t out[32], std::string& error) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!succeeded(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        error = "BCryptOpenAlgorithmProvider failed";
        return false;
    }
    bool ok = false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
    ULONG got = 0;
    // The 32 bytes of out are fixed by the signature, so the provider's digest length is confirmed
    // before anything is written there.
    if (!succeeded(
            ::BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0)) ||
        got != sizeof length || length != 32) {
        error = "BCryptGetProperty hash length failed";
    } else if (!succeeded(::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) {
        hash = nullptr;
        error = "BCryptCreateHash failed";
    } else if (!succeeded(::BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), size, 0))) {
        error = "BCryptHashData failed";
    } else if (!succeeded(::BCryptFinishHash(hash, out, 32, 0))) {
        error = "BCryptFinishHash failed";
    } else {
        ok = true;
    }
    // Every path after the provider opened ends here, and the hash goes before the provider it was
    // created from.
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

}  // namespace zlv::platform
