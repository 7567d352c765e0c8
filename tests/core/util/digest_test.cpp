/*
 * Checks SHA-256 digests, written as lower-case hex, against known results, and how the function
 * reports success and failure. Most checks go through one helper, which also requires success.
 */
#include "core/util/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace zlv::core {
namespace {

std::string hexOf(const std::string& bytes) {
    Sha256Digest d{};
    // The marker shows that a successful call leaves the error text alone.
    std::string error = "untouched";
    EXPECT_TRUE(sha256Digest(bytes.data(), static_cast<std::uint32_t>(bytes.size()), d, error));
    EXPECT_EQ(error, "untouched");
    return sha256HexText(d);
}

TEST(Sha256, PublishedVectors) {
    EXPECT_EQ(hexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // These 56 bytes leave no room for the padding and length in one 64-byte block, so a second
    // block is needed.
    EXPECT_EQ(hexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hexOf(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, BinaryDataWithZeroBytes) {
    // The explicit length keeps the zero bytes; without it the string would end at the first one
    // and be empty.
    const std::string bytes("\x00\xFF\x00\x01", 4);
    const std::string a = hexOf(bytes);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, hexOf(std::string("\x00\xFF\x00\x02", 4)));
}

TEST(Sha256, EmptyBufferWithoutPointer) {
    Sha256Digest d{};
    std::string error;
    EXPECT_TRUE(sha256Digest(nullptr, 0, d, error));
    EXPECT_EQ(sha256HexText(d), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A null pointer is accepted only with length zero.
    EXPECT_FALSE(sha256Digest(nullptr, 3, d, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zlv::core
