#pragma once
// The installed game in the current user's list of installed apps, and the launcher's shortcut on
// the desktop. Both are side jobs: their failures are logged and never stop anything.
#include "games/library.hpp"
#include "platform/app_entries.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::games {

inline constexpr std::string_view kPublisher = "Tovik Tecnologia";
// The service's web site shown with the entry (an HTTPS address fixed when the program is built).
std::string_view service_website();

// The entry's name: "Tovik." and the display name.
std::string app_entry_name(GameId game);

// The entry's values from "DisplayName" to "NoRepair", in the order they are written (the size
// comes after them, see register_uninstall_entry).
std::vector<platform::AppEntryValue> app_entry_values(GameId game, const InstalledInfo& info,
                                                      const std::filesystem::path& game_dir,
                                                      const std::filesystem::path& launcher);

// A folder's size in KiB as the entry stores it: rounded down, at most the largest 32-bit number.
std::uint32_t estimated_size_kib(std::uint64_t bytes);

// Total size in bytes of the files below the folder; links count as themselves and are never
// followed, entries that cannot be read are skipped, a folder that cannot be listed is 0.
std::uint64_t directory_size(const std::filesystem::path& folder);

// Writes the entry of the installed game in the default game folder. The stored size stays when
// `recompute` is clear and one is stored; otherwise the folder is measured.
void register_uninstall_entry(const InstalledInfo& info, bool recompute);

// Puts the launcher's shortcut on the desktop unless something of its name is already there (an
// existing shortcut is never replaced). Called after the first install only.
void create_desktop_shortcut(const InstalledInfo& info);

}  // namespace tovik::games
