#pragma once
// Packages are ZIP archives with a release file at their root that says what they hold. Before
// anything is written the release file is compared with the manifest release that caused the
// download; extraction then writes every entry below one target folder, and no entry name may
// lead out of it. Both run on worker threads; every failure comes back as one finished,
// translated text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "games/library.hpp"

struct zip;
struct zip_source;

namespace tovik::games {

inline constexpr std::string_view kReleaseFileName = "tovik-release.json";

// Failures are finished texts, ready to show.
using PackageStatus = base::Result<void, std::string>;

// An open archive. The source it reads is any libzip source: a file, bytes in memory, or one of
// our own (a decrypting stream), so the rules below never depend on where the bytes come from.
class PackageArchive {
public:
    // Takes `source` in every case: the archive frees it, or it is freed when opening fails. The
    // error is the reader's description of the fault.
    [[nodiscard]] static base::Result<PackageArchive, std::string> open(zip_source* source);
    // The archive in `bytes`, which must stay alive and unchanged while the archive is open.
    [[nodiscard]] static base::Result<PackageArchive, std::string> open_memory(std::span<const std::byte> bytes);
    // The archive in a file, read from disk as it is unpacked.
    [[nodiscard]] static base::Result<PackageArchive, std::string> open_file(const std::filesystem::path& file);

    PackageArchive(PackageArchive&& other) noexcept;
    PackageArchive& operator=(PackageArchive&& other) noexcept;
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;
    ~PackageArchive();

    zip* handle() const noexcept { return archive_; }
    // libzip hands names out as C strings, with a NUL byte turned into a space (or the name cut
    // there): this says whether the name stored for entry `index` holds one.
    [[nodiscard]] bool stored_name_holds_nul(std::uint64_t index) const noexcept;

private:
    PackageArchive(zip* archive, std::vector<std::uint64_t> names_with_nul)
        : archive_(archive), names_with_nul_(std::move(names_with_nul)) {}
    zip* archive_ = nullptr;
    std::vector<std::uint64_t> names_with_nul_;  // ascending entry indexes
};

// Turns an entry name into a relative path below the target folder, with the file-name rules of
// Windows (where the game runs) on every system: both separators, drive, UNC and device prefixes,
// reserved device names. Parts come back joined with "/"; an empty text names the target itself.
// None when the name is refused.
[[nodiscard]] std::optional<std::string> safe_entry_path(std::string_view name);

// The archive's release file against the release the manifest offers: component (one of
// `accepted_components`), arch, version and exe must be equal byte for byte.
[[nodiscard]] PackageStatus verify_package_release(const PackageArchive& archive,
                                                   std::span<const std::string_view> accepted_components,
                                                   const ManifestRelease& release);

// Every entry's name and kind against the rules extraction applies (the safe-path rule, no link),
// so a package that extraction would stop half way is refused before anything is written.
[[nodiscard]] PackageStatus check_package_entries(const PackageArchive& archive);

// Unpacks the game package into `target` and checks that it brought the executable `exe`, which
// alone gets the right to run. Files of an earlier version are overwritten, never removed; what
// was written before a failure stays.
[[nodiscard]] PackageStatus extract_package(const PackageArchive& archive, const std::filesystem::path& target,
                                            std::string_view exe);

// The same rules for the launcher's own update into its staging folder: failures are the bare
// system or reader texts. Every name in `executables` gets the right to run, none is required: the
// manifest's exe, and the running program's own file name, which the swap copies over the program
// and starts again whatever the release calls its executable.
[[nodiscard]] PackageStatus extract_launcher_package(const PackageArchive& archive,
                                                     const std::filesystem::path& staging,
                                                     const std::vector<std::string_view>& executables);

}  // namespace tovik::games
