#pragma once
// Where the launcher's own update leaves its files in the launcher data folder.
#include <filesystem>

#include "core/config/resources.hpp"

namespace tovik::games {

// Written by the swap script when its file copy failed; holds the copy's exit code.
inline std::filesystem::path swap_failed_marker_path() {
    return core::launcher_data_dir() / "self_update" / "swap_failed";
}

}  // namespace tovik::games
