#pragma once
// The game package's download into the launcher's downloads folder: an earlier download that still
// matches the manifest is reused, otherwise the package is streamed over HTTPS into a partial file,
// hashed on the way, and kept only when its size, digest and signature agree with the release.
// The job body, run_download_task, is declared with the other job bodies in games/jobs.hpp.
#include <filesystem>
#include <string>
#include <string_view>

#include "games/library.hpp"
#include "games/package_transfer.hpp"

namespace tovik::games {

// "downloads" in the launcher data folder.
[[nodiscard]] std::filesystem::path downloads_dir();

// The release's version with every character other than an ASCII letter, digit, '-' or '.'
// replaced by one '_'.
[[nodiscard]] std::string file_safe_version(std::string_view version);

// "{id}-{file-safe version}-{arch}.zip" in `folder`, and the same name ending in "zip.part" for the
// transfer.
[[nodiscard]] std::filesystem::path package_path(const std::filesystem::path& folder, const ManifestRelease& release);
[[nodiscard]] std::filesystem::path partial_path(const std::filesystem::path& package);

}  // namespace tovik::games
