#pragma once
// The signature of the test signing key over a package digest, as the manifest carries it. The key
// is the one the test key library trusts; its seed reaches the including program as the hex text
// TOVIK_TEST_SIGNING_SEED.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <string>
#include <vector>

#include "games/package_crypto.hpp"

#ifdef TOVIK_TEST_SIGNING_SEED
namespace tovik::games {

inline std::string sign_with_test_key(const Sha256Digest& digest) {
    std::vector<std::uint8_t> seed(32);
    std::size_t length = 0;
    const std::string hex = TOVIK_TEST_SIGNING_SEED;
    EXPECT_EQ(sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &length, nullptr), 0);
    std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    std::uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, digest.data(), digest.size(), sk);
    sodium_memzero(sk, sizeof sk);
    char text[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
    return text;
}

}  // namespace tovik::games
#endif
