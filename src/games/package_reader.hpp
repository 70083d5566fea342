#pragma once
// A package file read as the archive it holds without ever holding it whole in memory. One pass
// over the file computes its SHA-256 and, for an encrypted package, checks the Poly1305 tag over
// the whole ciphertext; only then is the archive opened, and libzip reads it through the same open
// file, decrypting at whatever offset it asks for. Same layout, key and checks as decrypt_package.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "games/package_crypto.hpp"
#include "games/package_files.hpp"

namespace tovik::games {

// The archive bytes of one package file, readable at any offset. The file stays open as long as
// the reader lives, so a file put in its place by name afterwards is never read.
class PackageReader {
public:
    struct State;

    // Opens `file` and makes the checking pass. Failures, first one wins: the file cannot be opened
    // or read ("install-error-package-missing" with the system's text); its digest differs from
    // `expected_sha256` when one is given ("install-error-corrupted"); an encrypted package whose
    // key text is unusable, which is shorter than nonce and tag, or whose tag does not match
    // ("install-error-decrypt").
    [[nodiscard]] static base::Result<PackageReader, std::string> open(const std::filesystem::path& file,
                                                                       bool encrypted,
                                                                       std::optional<std::string_view> expected_sha256,
                                                                       std::string_view cipher_key_text);

    PackageReader(PackageReader&&) noexcept;
    PackageReader& operator=(PackageReader&&) noexcept;
    ~PackageReader();

    // The SHA-256 of the whole file as the checking pass read it.
    [[nodiscard]] const Sha256Digest& digest() const;
    // Length of the archive: the file's, less nonce and tag when encrypted.
    [[nodiscard]] std::uint64_t size() const;
    // Up to out.size() archive bytes from `offset` (fewer only at the end), or the system's text.
    [[nodiscard]] base::Result<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out);

    // A libzip source that owns the reader from now on; null (with the reader freed) when libzip
    // refuses it.
    [[nodiscard]] static zip_source* into_source(PackageReader reader, std::string& error);

private:
    explicit PackageReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The package's archive, through a PackageReader under the built-in cipher key. An archive libzip
// cannot read gives "install-error-package-invalid" with its description.
[[nodiscard]] base::Result<PackageArchive, std::string> open_package_archive(
    const std::filesystem::path& file, bool encrypted, std::optional<std::string_view> expected_sha256);
// The same under a key text of the caller's.
[[nodiscard]] base::Result<PackageArchive, std::string> open_package_archive_with_key(
    const std::filesystem::path& file, bool encrypted, std::optional<std::string_view> expected_sha256,
    std::string_view cipher_key_text);

}  // namespace tovik::games
