// The installed-record reader for these tests: no game folder exists in their world, so every
// read finds nothing, as the real reader does for a missing folder.
#include "games/installed.hpp"

namespace tovik::games {

std::optional<InstalledInfo> load_installed_info(const std::filesystem::path&) { return std::nullopt; }
std::optional<InstalledInfo> load_installed_info() { return std::nullopt; }

}  // namespace tovik::games
