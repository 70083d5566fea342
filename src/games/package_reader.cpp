/*
 * Turns a package file on disk into an open ZIP archive that libzip reads at any offset, decrypted
 * on the way when needed. open_package_archive_with_key runs PackageReader::open, wraps the reader
 * with into_source and hands that source to PackageArchive::open. The checking pass must come
 * first: it fills a State with the open stream, the file size, the digest and, for an encrypted
 * package, the subkey and nonce. Later reads by libzip arrive in source_command and go through
 * read_at to that same State. Ownership of the reader moves along this chain.
 */
#include "games/package_reader.hpp"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "core/locale/translate.hpp"
#include "games/package_keys.hpp"

namespace tovik::games {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPassPiece = 64 * 1024;
constexpr std::size_t kBlock = 64;  // ChaCha20 block
constexpr std::string_view cipher_key_label = "cipher key";

// A stream can fail without setting errno, for instance on a short read; zero would then be
// described as success, so it is reported as a general I/O error.
std::string system_text(int error) {
    if (error == 0) error = EIO;
    return std::generic_category().message(error);
}

std::string translated(const char* key) { return locale::translate(key); }

}  // namespace

struct PackageReader::State {
    std::ifstream in;
    std::uint64_t file_size = 0;
    bool encrypted = false;
    // The HChaCha20 subkey and the ChaCha20-IETF nonce (four zero bytes, then the last eight
    // bytes of the package's nonce), as XChaCha20-Poly1305-IETF derives them.
    std::array<std::uint8_t, crypto_stream_chacha20_ietf_KEYBYTES> subkey{};
    std::array<std::uint8_t, crypto_stream_chacha20_ietf_NONCEBYTES> nonce{};
    Sha256Digest digest{};

    // The State sits behind a unique_ptr, so moving a reader copies no subkey and this wipe covers
    // the one kept here.
    ~State() { sodium_memzero(subkey.data(), subkey.size()); }

    // For an encrypted package the file must hold at least nonce and tag, or the unsigned
    // subtraction wraps; open refuses shorter ones before it asks for this size. With a 24-byte
    // nonce and a 16-byte tag, a 100-byte file holds 60 archive bytes.
    std::uint64_t archive_size() const {
        return encrypted ? file_size - package_nonce_size - package_tag_size : file_size;
    }

    // Exactly out.size() bytes of the file from `offset`, or the system's text.
    base::Result<void, std::string> read_file(std::uint64_t offset, std::span<std::uint8_t> out) {
        // A flag left by an earlier failed read would make the seek and the read fail too.
        // Clearing errno keeps an old, unrelated error out of the text.
        in.clear();
        errno = 0;
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // A short read counts as a failure: callers stay within the size measured in open, so
        // missing bytes mean that the file has changed or cannot be read.
        if (!in || static_cast<std::size_t>(in.gcount()) != out.size()) {
            const int error = errno;
            in.clear();
            return base::unexpected(system_text(error));
        }
        return {};
    }

    // XORs the key stream for archive bytes starting at `offset` into `bytes`. The payload's
    // stream starts at block 1; block 0 gave the Poly1305 key.
    void apply_stream(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
        // The cipher call can only start at a block boundary, so a start inside a block is handled
        // apart. For offset 100 and 50 bytes, skip is 36 and the first 28 bytes use counter 2; the
        // other 22 start at offset 128 with counter 3.
        const std::size_t skip = static_cast<std::size_t>(offset % kBlock);
        std::size_t done = 0;
        if (skip != 0) {
            std::array<std::uint8_t, kBlock> block{};
            const std::size_t head = std::min(kBlock - skip, bytes.size());
            // The bytes are placed where they belong within an otherwise zero block, so that
            // XORing the whole block meets them with the right part of the key stream.
            std::copy_n(bytes.begin(), head, block.begin() + static_cast<std::ptrdiff_t>(skip));
            crypto_stream_chacha20_ietf_xor_ic(block.data(), block.data(), block.size(), nonce.data(),
                                               static_cast<std::uint32_t>(1 + offset / kBlock), subkey.data());
            std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(skip), head, bytes.begin());
            // Positions outside the copied bytes were zero and now hold bare key stream.
            sodium_memzero(block.data(), block.size());
            done = head;
        }
        // When bytes remain, offset + done is a multiple of kBlock, so the rest runs in one call.
        // A request that ended inside the first block skips this.
        if (done < bytes.size()) {
            crypto_stream_chacha20_ietf_xor_ic(bytes.data() + done, bytes.data() + done, bytes.size() - done,
                                               nonce.data(), static_cast<std::uint32_t>(1 + (offset + done) / kBlock),
                                               subkey.data());
        }
    }
};

// The special members are defined here because destroying the unique_ptr needs the complete State.
// A moved-from reader has no State, so digest, size and read_at must not be called on it.
PackageReader::PackageReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PackageReader::PackageReader(PackageReader&&) noexcept = default;
PackageReader& PackageReader::operator=(PackageReader&&) noexcept = default;
PackageReader::~PackageReader() = default;

const Sha256Digest& PackageReader::digest() const { return state_->digest; }
std::uint64_t PackageReader::size() const { return state_->archive_size(); }

base::Result<PackageReader, std::string> PackageReader::open(const fs::path& file, bool encrypted,
                                                             std::optional<std::string_view> expected_sha256,
                                                             std::string_view cipher_key_text) {
    const auto missing = [](std::string error) {
        return base::unexpected(locale::translate("install-error-package-missing", {{"error", std::move(error)}}));
    };
    auto state = std::make_unique<State>();
    state->encrypted = encrypted;
    errno = 0;
    state->in.open(file, std::ios::binary);
    if (!state->in) return missing(system_text(errno));
    // The size is taken once from the opened stream; the pass and all later reads keep to it, even
    // if the file grows.
    state->in.seekg(0, std::ios::end);
    const std::streamoff end = state->in.tellg();
    if (!state->in || end < 0) return missing(system_text(errno));
    state->file_size = static_cast<std::uint64_t>(end);

    // The key is decoded before the pass so that the tag is computed on the way; an unusable key
    // or a package too short for nonce and tag still has its digest checked first.
    std::optional<PackageKey> key;
    // The lower bound is tested first so that the subtraction cannot wrap. The upper bound, just
    // under 256 GiB, keeps the 32-bit block counter from overflowing in apply_stream, where it
    // starts at 1.
    const bool sealed_ok = encrypted && state->file_size >= package_nonce_size + package_tag_size &&
                           state->file_size - package_nonce_size - package_tag_size <=
                               kBlock * (std::uint64_t{std::numeric_limits<std::uint32_t>::max()} - 1);
    if (encrypted) key = decode_key_b64(cipher_key_text, cipher_key_label);
    const bool can_open = sealed_ok && key.has_value();

    Sha256 hasher;
    crypto_onetimeauth_poly1305_state mac{};
    std::array<std::uint8_t, package_nonce_size> long_nonce{};
    std::array<std::uint8_t, package_tag_size> tag{};
    // File offset at which the ciphertext ends and the tag begins. In a 100-byte package the nonce
    // is bytes 0 to 23, the ciphertext 24 to 83 and the tag 84 to 99, so this is 84.
    const std::uint64_t cipher_end = encrypted && sealed_ok ? state->file_size - package_tag_size : 0;
    std::vector<std::uint8_t> piece(kPassPiece);
    for (std::uint64_t at = 0; at < state->file_size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), state->file_size - at));
        const std::span<std::uint8_t> bytes(piece.data(), n);
        if (auto read = state->read_file(at, bytes); !read) return missing(std::move(read).error());
        hasher.update(bytes);
        if (can_open) {
            // One piece may hold parts of nonce, ciphertext and tag, so each round takes only what
            // belongs to the region at pos and then looks again.
            for (std::size_t i = 0; i < n;) {
                const std::uint64_t pos = at + i;
                if (pos < package_nonce_size) {
                    const std::size_t take = std::min<std::size_t>(n - i, package_nonce_size - pos);
                    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), take,
                                long_nonce.begin() + static_cast<std::ptrdiff_t>(pos));
                    i += take;
                    if (pos + take == package_nonce_size) {
                        // The subkey from the key and the nonce's first 16 bytes; block 0 of the
                        // stream under it is the one-time Poly1305 key.
                        crypto_core_hchacha20(state->subkey.data(), long_nonce.data(), key->data(), nullptr);
                        std::copy_n(long_nonce.begin() + 16, 8, state->nonce.begin() + 4);
                        std::array<std::uint8_t, crypto_onetimeauth_poly1305_KEYBYTES> mac_key{};
                        crypto_stream_chacha20_ietf(mac_key.data(), mac_key.size(), state->nonce.data(),
                                                    state->subkey.data());
                        crypto_onetimeauth_poly1305_init(&mac, mac_key.data());
                        sodium_memzero(mac_key.data(), mac_key.size());
                    }
                } else if (pos < cipher_end) {
                    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, cipher_end - pos));
                    // The tag covers the ciphertext, so the pass authenticates the bytes as stored
                    // and decrypts nothing.
                    crypto_onetimeauth_poly1305_update(&mac, bytes.data() + i, take);
                    i += take;
                } else {
                    // The tag can be split between two pieces, hence the copy by position. In a
                    // file of 65,550 bytes it starts at 65,534: the first piece brings 2 of its
                    // bytes, the second the other 14.
                    const std::size_t take = std::min<std::size_t>(n - i, package_tag_size - (pos - cipher_end));
                    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), take,
                                tag.begin() + static_cast<std::ptrdiff_t>(pos - cipher_end));
                    i += take;
                }
            }
        }
        at += n;
    }
    if (key) sodium_memzero(key->data(), key->size());
    state->digest = hasher.finish();

    // Compared before any decryption result, so a damaged download is reported as corrupted and
    // not as a wrong key. Without an expected digest this check is skipped.
    if (expected_sha256 && !base::iequals_ascii(hex_digest(state->digest), *expected_sha256))
        return base::unexpected(translated("install-error-corrupted"));
    if (encrypted) {
        if (!can_open) return base::unexpected(translated("install-error-decrypt"));
        // No associated data: its padding is empty; then the ciphertext padded to 16 bytes and
        // both lengths as 64-bit little-endian numbers.
        static constexpr std::array<std::uint8_t, 16> zeros{};
        const std::uint64_t cipher_size = state->archive_size();
        // The outer modulo turns a padding of 16 into none: 60 bytes of ciphertext get 4 zeros, 64
        // bytes get 0.
        crypto_onetimeauth_poly1305_update(&mac, zeros.data(), (16 - cipher_size % 16) % 16);
        std::array<std::uint8_t, 16> lengths{};
        // The first eight bytes stay zero as the length of the absent associated data. A
        // ciphertext of 300 bytes gives 0x2C in lengths[8] and 0x01 in lengths[9].
        for (std::size_t i = 0; i < 8; ++i) lengths[8 + i] = static_cast<std::uint8_t>(cipher_size >> (8 * i));
        crypto_onetimeauth_poly1305_update(&mac, lengths.data(), lengths.size());
        std::array<std::uint8_t, package_tag_size> computed{};
        crypto_onetimeauth_poly1305_final(&mac, computed.data());
        sodium_memzero(&mac, sizeof mac);
        // crypto_verify_16 returns 0 when the tags are equal, and its running time does not tell
        // where they differ.
        if (crypto_verify_16(computed.data(), tag.data()) != 0)
            return base::unexpected(translated("install-error-decrypt"));
    }
    return PackageReader(std::move(state));
}

base::Result<std::size_t, std::string> PackageReader::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t size = state_->archive_size();
    // Zero bytes is the end-of-data answer that libzip expects, not an error.
    if (offset >= size || out.empty()) return std::size_t{0};
    // Cutting the request at the archive's end keeps the tag out of the result. With 60 archive
    // bytes, a request for 64 at offset 50 gives 10, read from file offset 74 when encrypted.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size - offset));
    const std::span<std::uint8_t> bytes = out.first(n);
    const std::uint64_t file_offset = state_->encrypted ? offset + package_nonce_size : offset;
    if (auto read = state_->read_file(file_offset, bytes); !read) return base::unexpected(std::move(read).error());
    // Decrypts in place in the caller's buffer. The key stream is counted from the archive offset,
    // not from the file offset, which includes the nonce.
    if (state_->encrypted) state_->apply_stream(offset, bytes);
    return n;
}

namespace {

// What libzip holds for the source: the reader, its position and the last error.
struct Source {
    PackageReader reader;
    std::uint64_t offset = 0;
    zip_error_t error{};

    // Init and fini of the error must pair up, which is why copying is ruled out below.
    explicit Source(PackageReader r) : reader(std::move(r)) { zip_error_init(&error); }
    ~Source() { zip_error_fini(&error); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

// libzip's single entry point to the source: `user` is the Source, and the meaning of `data`,
// `length` and the return value depends on the command. Failures return -1 after storing an error
// that libzip fetches with ZIP_SOURCE_ERROR.
zip_int64_t source_command(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<Source*>(user);
    switch (command) {
        // Opening only rewinds, since the file is already open; as closing does nothing either,
        // libzip can open the source again.
        case ZIP_SOURCE_OPEN: source->offset = 0; return 0;
        case ZIP_SOURCE_READ: {
            const std::span out(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(length));
            auto read = source->reader.read_at(source->offset, out);
            if (!read) {
                // A libzip error holds codes, not free text, so the system's text from read_at is
                // dropped here.
                zip_error_set(&source->error, ZIP_ER_READ, EIO);
                return -1;
            }
            source->offset += *read;
            return static_cast<zip_int64_t>(*read);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
            if (!stat) return -1;
            // Init clears the valid flags; only the size is then marked as known.
            zip_stat_init(stat);
            stat->size = source->reader.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
        // Closes the file and wipes the subkey through the reader's State; `user` must not be used
        // after this.
        case ZIP_SOURCE_FREE: delete source; return 0;
        case ZIP_SOURCE_SEEK: {
            // Resolves a seek from the start, the current position or the end, and gives -1 with
            // the error set when the target lies outside the archive.
            const zip_int64_t to =
                zip_source_seek_compute_offset(source->offset, source->reader.size(), data, length, &source->error);
            if (to < 0) return -1;
            source->offset = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(source->offset);
        case ZIP_SOURCE_SUPPORTS:
            // The -1 ends the variable argument list. Seek and tell are offered because a ZIP's
            // directory stands at its end; no write command is listed, so the source is read-only.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

zip_source* PackageReader::into_source(PackageReader reader, std::string& error) {
    // Held by a raw pointer because libzip takes it over: after a successful create,
    // ZIP_SOURCE_FREE deletes it, and on failure the delete below does.
    auto* source = new Source(std::move(reader));
    zip_error_t made;
    zip_error_init(&made);
    zip_source_t* zs = zip_source_function_create(source_command, source, &made);
    if (!zs) {
        // Copied into the caller's string before zip_error_fini, which may release the text.
        error = zip_error_strerror(&made);
        delete source;
    }
    zip_error_fini(&made);
    return zs;
}

base::Result<PackageArchive, std::string> open_package_archive_with_key(const fs::path& file, bool encrypted,
                                                                        std::optional<std::string_view> expected_sha256,
                                                                        std::string_view cipher_key_text) {
    auto reader = PackageReader::open(file, encrypted, expected_sha256, cipher_key_text);
    // Passed on unchanged, as open already returns finished, translated texts; only libzip's
    // descriptions are wrapped by `invalid`.
    if (!reader) return base::unexpected(std::move(reader).error());
    const auto invalid = [](std::string error) {
        return base::unexpected(locale::translate("install-error-package-invalid", {{"error", std::move(error)}}));
    };
    std::string error;
    zip_source* source = PackageReader::into_source(std::move(*reader), error);
    if (!source) return invalid(std::move(error));
    // The source is given up here whatever the outcome, so the failure path must not free it
    // again.
    auto archive = PackageArchive::open(source);
    if (!archive) return invalid(std::move(archive).error());
    return std::move(*archive);
}

base::Result<PackageArchive, std::string> open_package_archive(const fs::path& file, bool encrypted,
                                                               std::optional<std::string_view> expected_sha256) {
    return open_package_archive_with_key(file, encrypted, expected_sha256, package_cipher_key_text());
}

}  // namespace tovik::games
