#pragma once
// The per-user folders the launcher writes into, as the operating system names them.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Local application data ($XDG_DATA_HOME, else ~/.local/share); none when neither can be found.
std::optional<std::filesystem::path> local_app_data_dir();
// Roaming application data ($XDG_CONFIG_HOME, else ~/.config).
std::optional<std::filesystem::path> roaming_app_data_dir();
// The user's Desktop (XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop).
std::optional<std::filesystem::path> desktop_dir();
// A temporary folder that belongs to this user alone (created 0700 when missing). Shared system
// temporary folders are never returned bare, so no other user can plant files in ours.
std::filesystem::path user_temp_dir();
// The per-user runtime folder for sockets ($XDG_RUNTIME_DIR when it is ours and private, else a
// private folder below the user's cache folder).
std::filesystem::path user_runtime_dir();
// Why user_runtime_dir() may not be used (it is not a folder of the current user's alone); none
// when it may, or on systems whose names need no folder.
std::optional<std::string> runtime_dir_problem();
// The root under which the game folder lies on this system (the user's local data folder).
std::filesystem::path game_install_root();

}  // namespace platform
