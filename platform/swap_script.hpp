#pragma once
// Starting the script that replaces the launcher's files once the launcher has ended. The script
// runs as a process of its own, in its own process group and without a window, and is never
// waited for. Every path reaches it through its environment, never through its text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform {

struct SwapScriptPaths {
    std::filesystem::path folder;   // the self-update folder, which holds the script (TOVIK_SWAP_DIR)
    std::filesystem::path staging;  // the unpacked new files (TOVIK_SWAP_STAGING)
    std::filesystem::path install;  // the running launcher's folder (TOVIK_SWAP_INSTALL)
    std::filesystem::path exe;      // the running launcher executable (TOVIK_SWAP_EXE)
    std::filesystem::path failed;   // the marker a failed copy leaves (TOVIK_SWAP_FAILED)
};

// The script's file name in the self-update folder: "swap.bat" on Windows, "swap.sh" elsewhere.
std::string_view swap_script_name();

// The lock file in the self-update folder that the launcher holds from the start of the script to
// its own end; the Linux script waits on it. Windows waits on the process id instead.
inline constexpr std::string_view kSwapLockName = "swap.lock";

// The id of the running process.
std::uint32_t current_process_id();

// Writes the script text into the self-update folder, replacing an earlier script. On Linux the
// file is 0700 and never reached through a link; on Windows it takes the permissions of the
// folder, which is in the user's own application data. The error is the system's text.
[[nodiscard]] base::Result<void, std::string> write_swap_script(const std::filesystem::path& folder,
                                                                std::string_view text);

// Starts the script with the given process-creation flags (Windows: CreateProcessW's; ignored
// elsewhere), in the self-update folder, with the running environment plus the five TOVIK_SWAP_*
// variables and without NoDefaultCurrentDirectoryInExePath. Standard handles are inherited; no
// handle of the started process is kept. On Linux it first takes the lock above, which this
// process then holds until it ends. The error is the system's text.
[[nodiscard]] base::Result<void, std::string> spawn_swap_script(const SwapScriptPaths& paths, std::uint32_t flags);

}  // namespace platform
