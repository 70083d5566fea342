#pragma once
// The installed-apps entry of a game and the shortcut on the user's desktop. On Linux both are
// desktop entry files: the entry lives in the user's applications folder under the entry's name
// ("Tovik.<display name>.desktop", carrying the entry's values as its own keys and an uninstall
// action), the shortcut on the Desktop under the display name.
#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where the installed-apps entry of that name lives (none without a data folder).
std::optional<std::filesystem::path> installed_app_entry_path(std::string_view entry_name);

// Deletes the entry; an error text when it cannot be deleted, a missing entry included.
[[nodiscard]] base::Result<void, std::string> remove_installed_app_entry(std::string_view entry_name);

// The file name of a desktop shortcut for the display name ("Ulmora" -> "Ulmora.desktop").
std::string desktop_shortcut_file_name(std::string_view display_name);

}  // namespace platform
