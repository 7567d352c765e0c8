/*
 * Hashes a byte range through the platform's SHA-256 and renders a digest as hex text.
 */
#include "core/util/digest.h"

#include "platform/crypto.h"

namespace zlv::core {

bool sha256Digest(const void* data, std::uint32_t size, Sha256Digest& out, std::string& error) {
    static const std::uint8_t kEmpty = 0;
    if (data == nullptr) {
        if (size != 0) {
            error = "sha256Digest: no data";
            return false;
        }
        // An empty range may come with a null pointer; the platform call then gets a readable
        // address together with size 0.
        data = &kEmpty;
    }
    // The hash goes into a local first, so a failed call leaves out as it was.
    Sha256Digest digest{};
    std::string stepError;
    if (!platform::sha256(data, size, digest.data(), stepError)) {
        error = stepError;
        return false;
    }
    out = digest;
    return true;
}

std::string sha256HexText(const Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

}  // namespace zlv::core
