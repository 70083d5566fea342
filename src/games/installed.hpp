#pragma once
// The game folder's own record of what is installed: "installed.json" and the marker
// "install.pending" of an install that has not finished.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "games/library.hpp"

namespace tovik::games {

// A client executable name as a release may give it: not empty; no '/', '\', ':', NUL or control
// characters; not "." or ".."; ends in ".exe".
bool is_safe_exe_name(std::string_view name);

// The record of the game folder, or none: while "install.pending" exists, when "installed.json" is
// missing or invalid (its exe included), or when the executable it names is not a regular file.
std::optional<InstalledInfo> load_installed_info(const std::filesystem::path& game_dir);
// The same for the default game folder.
std::optional<InstalledInfo> load_installed_info();

// Writes "installed.json" into the game folder; the translated "install-error-register" on failure.
base::Result<void, std::string> save_installed_info(const std::filesystem::path& game_dir, const InstalledInfo& info);

// The library's entry map: the one game's entry with its installed record, everything else empty.
std::unordered_map<GameId, GameEntry, GameIdHash> load_game_entries();
// A library read from the default game folder; status Checking until the first manifest result.
GameLibrary new_game_library();

}  // namespace tovik::games
