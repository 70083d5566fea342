#pragma once
// Where the game client lives: the executable of the installed record inside the game folder, or
// the development client, and the rule that the program we start, end or watch lies inside its
// folder. Paths travel as UTF-8 text in the record and in log lines.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "games/library.hpp"

namespace tovik::games {

// The variable through which the client's engine finds its assets (set to the client's folder)
// and the one the build tool sets to a package's source folder (taken out of the client's
// environment, so a launcher started from a build never points the client at the wrong tree).
inline constexpr std::string_view kAssetRootVariable = "ULMORA_ASSET_ROOT";
inline constexpr std::string_view kPackageDirVariable = "ULMORA_PACKAGE_DIR";

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// True when `file` lies below `folder` once both are resolved (links followed where they exist):
// a record's name such as "../x.exe" or a link out of the folder does not count.
bool lies_inside(const std::filesystem::path& file, const std::filesystem::path& folder);

// The client to start: its executable and its working folder.
struct ClientTarget {
    std::filesystem::path executable;
    std::filesystem::path folder;
    bool development = false;
};

// The development client when one is set, else the installed record's executable in `game_folder`;
// none when the game is neither installed nor has a development client.
std::optional<ClientTarget> choose_client(const GameEntry& entry, const std::filesystem::path& game_folder);

}  // namespace tovik::games
