#pragma once
// The launcher's own update: the package is downloaded into the self-update folder, proved,
// unpacked into its staging folder, and a script started that copies the staged files over the
// launcher once it has ended and starts it again. The body of the update job, run_launcher_update,
// is declared with the other job bodies in games/jobs.hpp.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "games/timings.hpp"
#include "platform/swap_script.hpp"

namespace tovik::games {

// Process-creation flags of the script: its own process group, outside the launcher's job, without
// a window; and the same without leaving the job, for a job that refuses it.
inline constexpr std::uint32_t kSwapFlags = 0x9000200;
inline constexpr std::uint32_t kSwapFlagsInJob = 0x8000200;

using SwapSpawner = std::function<base::Result<void, std::string>(const platform::SwapScriptPaths&, std::uint32_t)>;

// "self_update" in the launcher data folder, and its "staging" folder.
[[nodiscard]] std::filesystem::path self_update_dir();
[[nodiscard]] std::filesystem::path staging_dir();

// The whole downloaded package (at most `max_size` bytes), read back after its checks; a failure is
// the translated "install-error-package-missing" around the system's text.
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> read_launcher_package(
    const std::filesystem::path& file, std::uint64_t max_size);

// Writes the swap script into the self-update folder, starts it, and waits until it shows that it
// runs (its "swap.started" file, deleted once seen). Failures are finished texts.
[[nodiscard]] base::Result<void, std::string> start_swap_script(const std::filesystem::path& staging,
                                                                const std::filesystem::path& install,
                                                                const std::filesystem::path& exe,
                                                                const GameTimings& timings = {},
                                                                const SwapSpawner& spawn = platform::spawn_swap_script);

}  // namespace tovik::games
