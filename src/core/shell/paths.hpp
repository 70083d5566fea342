#pragma once
// Where the running program lives, recorded for other programs in "launcher.path".
#include <filesystem>
#include <string>
#include <string_view>

namespace tovik::core::paths {

inline constexpr const char* kLauncherPathFile = "launcher.path";

// The text as UTF-8, every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Writes the executable's full path, without a line end, into "launcher.path" in the launcher data
// folder (created when missing). A folder that cannot be made skips the step silently; a failed
// write is logged.
void record_launcher_path();

}  // namespace tovik::core::paths
