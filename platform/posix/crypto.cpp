/*
 * Hashes one buffer with SHA-256 through OpenSSL's EVP calls, each step running only if the one
 * before succeeded. The digest in out counts only when the result is true.
 */
#include "platform/crypto.h"

#include <openssl/evp.h>

namespace zlv::platform {

bool sha256(const void* data, std::uint32_t size, std::uint8_t out[32], std::string& error) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) {
        error = "EVP_MD_CTX_new failed";
        return false;
    }
    bool ok = false;
    unsigned int length = 0;
    // With size 0 the update is skipped, so data may be null.
    if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        error = "EVP_DigestInit_ex failed";
    } else if (size > 0 && EVP_DigestUpdate(ctx, data, size) != 1) {
        error = "EVP_DigestUpdate failed";
    } else if (EVP_DigestFinal_ex(ctx, out, &length) != 1 || length != 32) {
        error = "EVP_DigestFinal_ex failed";
    } else {
        ok = true;
    }
    EVP_MD_CTX_free(ctx);
    return ok;
}

}  // namespace zlv::platform
