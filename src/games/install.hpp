#pragma once
// The install task: a downloaded game package becomes the installed game. The package is checked
// against the release (digest, tag, release file) before the marker "install.pending" is written;
// from then until the record is saved and the marker removed, the game reads as not installed.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "games/library.hpp"

namespace tovik::games {

inline constexpr std::string_view kInstallMarkerName = "install.pending";

// Creates the marker, or empties it when it exists; the translated "install-error-create" with the
// marker's path and the system's text on failure.
[[nodiscard]] base::Result<void, std::string> write_install_marker(const std::filesystem::path& marker);

// Installs the package into the default game folder, or gives the finished error text.
[[nodiscard]] base::Result<InstalledInfo, std::string> install_package(const std::filesystem::path& package,
                                                                       const ManifestRelease& release);
// The same into `game_dir`, which is created with its missing parents.
[[nodiscard]] base::Result<InstalledInfo, std::string> install_package_into(const std::filesystem::path& game_dir,
                                                                            const std::filesystem::path& package,
                                                                            const ManifestRelease& release);

}  // namespace tovik::games
