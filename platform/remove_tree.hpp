#pragma once
// Removes a folder with everything inside it without ever leaving it: symbolic links are removed
// as links (never followed), other file systems mounted inside are not entered, and a folder that
// is itself a link is refused.
#include "base/result.hpp"

#include <filesystem>
#include <string>

namespace platform {

struct RemoveError {
    std::filesystem::path path;  // what could not be removed
    std::string message;         // the system's description
};

using RemoveStatus = base::Result<void, RemoveError>;

// Succeeds when the whole tree is gone (or never existed); otherwise the first failure. What was
// removed before the failure stays removed.
[[nodiscard]] RemoveStatus remove_tree(const std::filesystem::path& folder);

// The same for the folder `relative` below `root`, where every folder on the way below `root` is
// opened as itself too: a link there refuses the removal instead of leading it elsewhere. Only
// `root` is taken as given. A folder missing on the way means there is nothing to remove.
[[nodiscard]] RemoveStatus remove_tree_below(const std::filesystem::path& root, const std::filesystem::path& relative);

}  // namespace platform
