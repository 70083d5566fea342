// The package checks under keys of the test's own: the key texts, the signature table, the
// decryption of each region of a package changed, and the digest against published vectors.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/package_crypto.hpp"
#include "games/package_keys.hpp"

namespace tovik::games {
namespace {

using Bytes = std::vector<std::uint8_t>;
using engine::log::CapturedLine;
using engine::log::Level;

// One text serves for every refused signature: the signature table compares the error of each
// rejected case with it. Only the captured log tells a missing signature or an unusable key from
// one that does not verify.
constexpr std::string_view signature_error =
    "Invalid package signature. The download may have been tampered with — please try again.";
// Likewise shared by every failed decryption, so a short package, a changed byte and a wrong key
// look the same to the caller.
constexpr std::string_view decrypt_error = "Could not decrypt the package. Please try again or reinstall.";
// Expected in the log, not in the returned error, and only when no signature is given at all; an
// empty signature logs nothing.
constexpr std::string_view unsigned_warning = "package without signature refused (signature is mandatory)";

// Runs before every test, but builds and installs the table only when no bundles are in place yet.
// The returned errors are compared with the full English texts above.
void install_catalogues() {
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The encoded length that libsodium reports counts the terminating NUL, so the string is made one
// character too long and cut afterwards: 32 bytes need 45 places and give 44 characters.
std::string base64(std::span<const std::uint8_t> bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

// Without an end pointer sodium_hex2bin fails unless it consumes the whole text, so a stray
// character shows up as a test failure here. The expectation does not stop the test; the caller
// then gets however many bytes were reported as decoded.
Bytes from_hex(std::string_view hex) {
    Bytes bytes(hex.size() / 2);
    std::size_t length = 0;
    EXPECT_EQ(sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr), 0);
    bytes.resize(length);
    return bytes;
}

// An Ed25519 key pair held by value. The public half leaves it as base64, the form the verifying
// functions take; the secret half is used only by sign().
struct SigningKey {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

    static SigningKey generate() {
        SigningKey key;
        crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
        return key;
    }
    // The same seed gives the same pair each time. libsodium takes the seed as a bare pointer, so
    // the span must hold at least crypto_sign_SEEDBYTES (32) bytes; its size is not checked here.
    static SigningKey from_seed(std::span<const std::uint8_t> seed) {
        SigningKey key;
        crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed.data());
        return key;
    }
    std::string public_text() const { return base64(public_key); }
    // Gives the 64-byte detached signature: the point R in the first 32 bytes, the scalar S in the
    // last 32. The message is signed exactly as passed, so callers hash a package first when they
    // want a signature of its digest.
    Bytes sign(std::span<const std::uint8_t> message) const {
        Bytes signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());
        return signature;
    }
};

// A package as the release service seals it: nonce, then the archive encrypted, then the tag.
Bytes seal(std::span<const std::uint8_t> archive, const PackageKey& key) {
    // An archive of 100,000 bytes becomes 24 + 100,000 + 16 = 100,040 bytes, and an empty one 40,
    // the smallest package that can open.
    Bytes package(package_nonce_size + archive.size() + package_tag_size);
    // The nonce has to be in the buffer before the encryption, which reads it back from there.
    randombytes_buf(package.data(), package_nonce_size);
    // The combined form writes the tag straight after the ciphertext, filling the rest of the
    // buffer. No associated data goes in, and an opener has to pass none either or the tag will
    // not match.
    crypto_aead_xchacha20poly1305_ietf_encrypt(package.data() + package_nonce_size, nullptr, archive.data(),
                                               archive.size(), nullptr, 0, nullptr, package.data(), key.data());
    return package;
}

class PackageCrypto : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 1 when the library is already initialised, as for the second test in
        // one process, so anything but a negative value is fine. It comes first because the tests
        // draw keys and random bytes; a failure here keeps the test body from running.
        ASSERT_GE(sodium_init(), 0);
        install_catalogues();
    }
};

// --- Key texts ------------------------------------------------------------------------------------

TEST_F(PackageCrypto, key_texts_decode_only_as_32_bytes_of_padded_canonical_base64) {
    PackageKey key{};
    randombytes_buf(key.data(), key.size());
    const std::string text = base64(key);
    // 32 bytes make 43 characters and one '=', which the fixed positions 42 and 43 used below rely
    // on.
    ASSERT_EQ(text.size(), 44u);
    ASSERT_EQ(text.back(), '=');
    // 31 and 33 bytes also encode to 44 characters, with two '=' and with none. The length of the
    // text alone therefore cannot tell them from a key; the decoded length has to be checked.
    const Bytes bytes31(31, 0x5a), bytes33(33, 0x5a);
    // Changing the last character before '=' to one with more low bits set leaves leftover bits.
    std::string leftover = text;
    // The 43 characters carry 258 bits for 256 bits of key, so the last one must end in two zero
    // bits. 'B' is 1 and 'C' is 2 in the alphabet, and both break that.
    leftover[42] = leftover[42] == 'B' ? 'C' : 'B';
    const std::string invalid = "package public key is invalid (expected 32 bytes in base64)";
    const std::string not_configured = "package public key not configured in core/crypto";

    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> warning;  // none: the key decodes
    };
    // White space is dropped at the ends only; inside the text it makes the key invalid. Text that
    // is blank after trimming counts as not configured, a different warning from invalid. The 64
    // hexadecimal digits are all base64 characters too, but they decode to 48 bytes and so fail on
    // length.
    const Case cases[] = {
        {"plain", text, std::nullopt},
        {"white space at both ends", " \t\r\n" + text + "\n ", std::nullopt},
        {"empty", "", not_configured},
        {"white space only", " \n\t ", not_configured},
        {"padding missing", text.substr(0, 43), invalid},
        {"padding doubled", text + "=", invalid},
        {"31 bytes", base64(bytes31), invalid},
        {"33 bytes", base64(bytes33), invalid},
        {"leftover bits set", leftover, invalid},
        {"url-safe alphabet", "-_" + text.substr(2), invalid},
        {"space inside", text.substr(0, 20) + " " + text.substr(20), invalid},
        {"hexadecimal text", std::string(64, 'a'), invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::log::Capture log;
        // The label becomes part of the warning: "public key" here gives "package public key is
        // invalid", while the cipher key's tests expect "package cipher key".
        const std::optional<PackageKey> decoded = decode_key_b64(c.text, "public key");
        if (c.warning) {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(log.lines(), (std::vector<CapturedLine>{{Level::warning, *c.warning}}));
        } else {
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, key);
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

// --- Signatures -----------------------------------------------------------------------------------

// Adds the group order to the scalar half (little endian): the same value modulo the order, which
// only a verifier that insists on a reduced scalar refuses.
Bytes with_scalar_plus_order(Bytes signature) {
    // The order is a little over 2^252, lowest byte first. A reduced scalar is below it, so the
    // sum stays under 2^254 and fits in the 32 bytes with no carry left at the end.
    static constexpr std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                               0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        // Index 32 + i skips R and leaves it unchanged. With a signature byte of 0x20 the first
        // sum is 0x20 + 0xed = 0x10d: 0x0d is stored and 1 carried on.
        const unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    return signature;
}

// Each case changes one thing about a good combination of key, signature and digest, so a refusal
// can be put down to that change. The two accepted cases show that the shared inputs are valid.
TEST_F(PackageCrypto, only_a_strict_signature_of_the_digest_under_the_key_is_accepted) {
    const SigningKey key = SigningKey::generate();
    const SigningKey other_key = SigningKey::generate();
    Bytes package(4096);
    randombytes_buf(package.data(), package.size());
    // What is signed is the 32-byte digest, not the package; one case below signs the package
    // itself to show that this is refused.
    const Sha256Digest digest = sha256(package);
    const Bytes good = key.sign(digest);
    const std::string good_text = base64(good);

    Bytes longer = good;
    longer.push_back(0);
    const Bytes shorter(good.begin(), good.end() - 1);
    Bytes flipped = good;
    // Byte 10 lies in the R half, so the scalar stays reduced and the length right, and only the
    // signature equation can fail.
    flipped[10] ^= 0x01;

    // The identity point as the key: [S]B = R + [k]A holds for R = [S]B whatever the message, so only
    // the refusal of a small-order key stops this forgery.
    std::array<std::uint8_t, 32> identity{1};
    std::array<std::uint8_t, 32> scalar{};
    // This scalar is already below the group order, so a check for a reduced scalar passes and
    // cannot be what refuses the case.
    crypto_core_ed25519_scalar_random(scalar.data());
    Bytes forged(64);
    // Writes R into the first half of the signature. The variant without clamping is needed
    // because clamping would alter the scalar, and R would no longer match the S copied in behind
    // it.
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(forged.data(), scalar.data()), 0);
    std::copy(scalar.begin(), scalar.end(), forged.begin() + 32);

    // An absent signature and an empty one are separate cases, hence the optional. The log field
    // is the complete list of expected lines, so an empty list means that nothing may be logged.
    struct Case {
        const char* name;
        std::string key_text;
        std::optional<std::string> signature;
        Bytes message;
        bool accepted;
        std::vector<CapturedLine> log;
    };
    const Bytes digest_bytes(digest.begin(), digest.end());
    // A 64-byte signature encodes to 88 characters ending in "==", which is why the
    // missing-padding case cuts two. 63 and 65 bytes are well-formed base64 of the wrong length.
    const Case cases[] = {
        {"good", key.public_text(), good_text, digest_bytes, true, {}},
        {"good with white space at both ends",
         key.public_text(),
         "  \n" + good_text + "\r\n\t",
         digest_bytes,
         true,
         {}},
        {"none",
         key.public_text(),
         std::nullopt,
         digest_bytes,
         false,
         {{Level::warning, std::string(unsigned_warning)}}},
        {"empty", key.public_text(), "", digest_bytes, false, {}},
        {"padding missing", key.public_text(), good_text.substr(0, good_text.size() - 2), digest_bytes, false, {}},
        {"63 bytes", key.public_text(), base64(shorter), digest_bytes, false, {}},
        {"65 bytes", key.public_text(), base64(longer), digest_bytes, false, {}},
        {"one bit changed", key.public_text(), base64(flipped), digest_bytes, false, {}},
        {"over the file instead of its digest", key.public_text(), base64(key.sign(package)), digest_bytes, false, {}},
        {"over another digest", key.public_text(), good_text, Bytes(32, 0), false, {}},
        {"scalar plus the group order",
         key.public_text(),
         base64(with_scalar_plus_order(good)),
         digest_bytes,
         false,
         {}},
        {"made with another key", other_key.public_text(), good_text, digest_bytes, false, {}},
        {"small-order key", base64(identity), base64(forged), digest_bytes, false, {}},
        {"no key configured",
         "",
         good_text,
         digest_bytes,
         false,
         {{Level::warning, "package public key not configured in core/crypto"}}},
        {"key text invalid",
         key.public_text().substr(0, 43),
         good_text,
         digest_bytes,
         false,
         {{Level::warning, "package public key is invalid (expected 32 bytes in base64)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::log::Capture log;
        // Keeps none as none and an empty string as a present, empty view. The view points into
        // the case, which outlives the call.
        const std::optional<std::string_view> signature =
            c.signature ? std::optional<std::string_view>(*c.signature) : std::nullopt;
        const auto result = verify_package_signature_with_key(c.key_text, c.message, signature);
        if (c.accepted) {
            // The streamed error() is evaluated only when the expectation fails, so it is never
            // read from a successful result.
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), signature_error);
        }
        EXPECT_EQ(log.lines(), c.log);
    }
}

TEST_F(PackageCrypto, the_built_in_keys_are_the_ones_the_program_was_built_with) {
    // The expected texts are macros set by the build; they have to match what is compiled into the
    // program, character for character.
    EXPECT_EQ(package_signing_key_text(), TOVIK_TEST_SIGNING_KEY);
    EXPECT_EQ(package_cipher_key_text(), TOVIK_TEST_CIPHER_KEY);

    // The build's private half signs; the compiled-in public half accepts.
    const SigningKey key = SigningKey::from_seed(from_hex(TOVIK_TEST_SIGNING_SEED));
    // Stops the test if seed and public key do not belong together, since the acceptance below
    // would then fail for a reason unrelated to the verifier.
    ASSERT_EQ(key.public_text(), TOVIK_TEST_SIGNING_KEY);
    const Sha256Digest digest = sha256(bytes_of("a package"));
    EXPECT_TRUE(verify_package_signature(digest, base64(key.sign(digest))).has_value());
    // A valid signature of the same digest under a fresh key must fail, which shows that the
    // built-in key is really consulted.
    EXPECT_FALSE(verify_package_signature(digest, base64(SigningKey::generate().sign(digest))).has_value());

    const std::optional<PackageKey> cipher_key = decode_key_b64(TOVIK_TEST_CIPHER_KEY, "cipher key");
    ASSERT_TRUE(cipher_key);
    const Bytes archive = bytes_of("PK\x03\x04 an archive");
    // Sealed with the key decoded from the build's text but opened with the compiled-in one, so
    // the round trip works only if both are the same key.
    const auto opened = decrypt_package(seal(archive, *cipher_key));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(*opened, archive);
}

// --- Decryption -----------------------------------------------------------------------------------

TEST_F(PackageCrypto, a_package_opens_only_whole_under_its_key) {
    PackageKey key{}, other_key{};
    randombytes_buf(key.data(), key.size());
    randombytes_buf(other_key.data(), other_key.size());
    Bytes archive(100'000);
    randombytes_buf(archive.data(), archive.size());
    const Bytes package = seal(archive, key);

    const Bytes copy = package;
    const auto opened = decrypt_package_with_key(base64(key), package);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(*opened, archive);
    EXPECT_EQ(package, copy) << "the caller's bytes stay as they were";

    // A package of nonce and tag alone is valid and opens to an empty archive; it must not be
    // taken for a failure.
    const auto empty = decrypt_package_with_key(base64(key), seal({}, key));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_TRUE(empty->empty());

    // Works on a copy, so each case starts from the intact package. XOR with a non-zero mask is
    // certain to change the byte.
    const auto flip = [&](std::size_t at) {
        Bytes changed = package;
        changed[at] ^= 0x80;
        return changed;
    };
    // The same archive sealed the ways the release service does not: with associated data, and with
    // the 12-byte nonce of the plain construction in front.
    Bytes with_associated_data(package.size());
    // With the same key and nonce the ciphertext comes out the same as in the good package; only
    // the tag differs, so the refusal rests on the associated data alone. The copy must precede
    // the encryption, which reads the nonce from this buffer.
    std::copy_n(package.begin(), package_nonce_size, with_associated_data.begin());
    const std::uint8_t associated[] = {'u', 'l', 'm'};
    crypto_aead_xchacha20poly1305_ietf_encrypt(with_associated_data.data() + package_nonce_size, nullptr,
                                               archive.data(), archive.size(), associated, sizeof associated, nullptr,
                                               with_associated_data.data(), key.data());
    // This package is 12 bytes shorter than a proper one. An opener that takes 24 bytes as the
    // nonce swallows the first 12 of ciphertext with it.
    Bytes short_nonce(crypto_aead_chacha20poly1305_ietf_NPUBBYTES + archive.size() + package_tag_size);
    randombytes_buf(short_nonce.data(), crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
    crypto_aead_chacha20poly1305_ietf_encrypt(short_nonce.data() + crypto_aead_chacha20poly1305_ietf_NPUBBYTES, nullptr,
                                              archive.data(), archive.size(), nullptr, 0, nullptr, short_nonce.data(),
                                              key.data());
    // Exactly 40 bytes; without its last byte it is one short of nonce plus tag, the boundary of
    // the length check.
    const Bytes empty_package = seal({}, key);

    struct Case {
        const char* name;
        std::string key_text;
        Bytes package;
        std::vector<CapturedLine> log;
    };
    // With the 100,000-byte archive the flips land at bytes 3 and 23 (nonce), 50,024 (ciphertext)
    // and 100,039 (tag), so each region is covered. An unusable key is reported in the log, while
    // the returned error stays the common one.
    const Case cases[] = {
        {"39 bytes", base64(key), Bytes(empty_package.begin(), empty_package.end() - 1), {}},
        {"nothing", base64(key), {}, {}},
        {"nonce changed", base64(key), flip(3), {}},
        {"nonce's last byte changed", base64(key), flip(package_nonce_size - 1), {}},
        {"ciphertext changed", base64(key), flip(package_nonce_size + archive.size() / 2), {}},
        {"tag changed", base64(key), flip(package.size() - 1), {}},
        {"cut short", base64(key), Bytes(package.begin(), package.end() - 1), {}},
        {"another key", base64(other_key), package, {}},
        {"sealed with associated data", base64(key), with_associated_data, {}},
        {"sealed with the 12-byte nonce", base64(key), short_nonce, {}},
        {"no key configured", "", package, {{Level::warning, "package cipher key not configured in core/crypto"}}},
        {"key text invalid",
         base64(key).substr(0, 43),
         package,
         {{Level::warning, "package cipher key is invalid (expected 32 bytes in base64)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::log::Capture log;
        const auto result = decrypt_package_with_key(c.key_text, c.package);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), decrypt_error);
        EXPECT_EQ(log.lines(), c.log);
    }
}

// --- Digest ---------------------------------------------------------------------------------------

TEST_F(PackageCrypto, digests_match_the_published_vectors_however_the_input_is_cut) {
    struct Vector {
        std::string input;
        std::string_view digest;
    };
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Whole, a byte at a time, and in the download's 64 KiB blocks, which split the input at
    // places that are not a multiple of the hash's own block.
    const std::size_t piece_sizes[] = {1, 7, 65536};
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.input.substr(0, 16));
        const Bytes input = bytes_of(v.input);
        // The digests are compared as text, so hex_digest has to give lower-case digits.
        EXPECT_EQ(hex_digest(sha256(input)), v.digest);
        for (const std::size_t piece : piece_sizes) {
            // Leaves out a million one-byte updates. Pieces of 7 still cut the long input finely,
            // in 142,858 updates, and as 7 does not divide the hash's 64-byte block they straddle
            // its edges.
            if (piece == 1 && input.size() > 1000) continue;
            Sha256 hasher;
            // The last piece is cut to what remains: in blocks of 65,536 the million bytes take 16
            // updates, the last of 16,960. For the empty input the loop never runs, and finish()
            // without an update must give the digest of nothing.
            for (std::size_t at = 0; at < input.size(); at += piece)
                hasher.update(std::span(input).subspan(at, std::min(piece, input.size() - at)));
            EXPECT_EQ(hex_digest(hasher.finish()), v.digest) << "in pieces of " << piece;
        }
    }

    // A finished hasher starts over.
    Sha256 hasher;
    hasher.update(bytes_of("abc"));
    (void)hasher.finish();
    // The first finish() must have dropped "abc", so the second gives the digest of empty input,
    // the first vector.
    EXPECT_EQ(hex_digest(hasher.finish()), vectors[0].digest);
}

// A copy made in the middle of a stream goes on from there on its own: neither side finishes or
// feeds the other, and each ends with the digest of its own input.
TEST_F(PackageCrypto, a_copied_hasher_goes_on_from_the_same_point_on_its_own) {
    const std::string_view abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string_view abcd = "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589";
    Sha256 original;
    original.update(bytes_of("ab"));
    // Both hashers are fed after the copy and before either finishes. If they shared state, the
    // stream would run on as "abccd" and the first finish() would reset the other one too.
    Sha256 copy(original);
    original.update(bytes_of("c"));
    copy.update(bytes_of("cd"));
    EXPECT_EQ(hex_digest(copy.finish()), abcd);
    EXPECT_EQ(hex_digest(original.finish()), abc);

    // Assigned over a hasher that had input of its own, and onto itself.
    Sha256 assigned;
    assigned.update(bytes_of("something else"));
    // The original was finished above and so starts empty again; this gives "abc", not "abcabc".
    original.update(bytes_of("abc"));
    // The earlier "something else" must be discarded, not continued; otherwise the digest below
    // would not be that of "abc".
    assigned = original;
    const Sha256& same = assigned;
    // Source and target are the same object here, so an assignment that released its own state
    // before copying would lose the input taken so far.
    assigned = same;
    EXPECT_EQ(hex_digest(assigned.finish()), abc);
    // Finishing the assigned hasher first shows that the original kept its own pending input.
    EXPECT_EQ(hex_digest(original.finish()), abc);
}

}  // namespace
}  // namespace tovik::games
