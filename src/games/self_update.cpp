#include "games/self_update.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#include "games/manifest.hpp"
#include "games/package_crypto.hpp"
#include "games/package_files.hpp"
#include "games/package_transfer.hpp"
#include "games/self_update_paths.hpp"
#include "games/swap_script.hpp"
#include "platform/path_text.hpp"
#include "platform/process_info.hpp"
#include "platform/remove_tree.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {

namespace fs = std::filesystem;

fs::path self_update_dir() { return core::launcher_data_dir() / "self_update"; }
fs::path staging_dir() { return self_update_dir() / "staging"; }

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = base::Result<void, std::string>;
constexpr std::string_view package_name = "launcher-update.pkg";

// Streams the package into its file; the digest of what came, or the finished failure text.
base::Result<Sha256Digest, std::string> fetch_package(const LauncherUpdateJob& job, const fs::path& folder) {
    std::optional<Clock::time_point> last_progress;
    PackageTransfer transfer;
    transfer.url = job.release.url;
    transfer.allow_insecure_http = job.allow_insecure_http;
    transfer.timings = job.timings;
    transfer.ca_file = job.ca_file;
    transfer.release_size = job.release.size;
    transfer.open = [&]() -> base::Result<platform::OutputFile, std::string> {
        auto made = platform::create_file_below(folder, fs::path(package_name), false);
        if (!made) return base::unexpected(std::move(made).error().message);
        return std::move(*made);
    };
    transfer.write_failed = [](std::string text) { return text; };
    transfer.progress = [&](std::uint64_t received, std::uint64_t expected) {
        if (expected == 0) return;
        const float fraction = std::min(static_cast<float>(received) / static_cast<float>(expected), 1.0f);
        const auto now = Clock::now();
        if (last_progress && now - *last_progress < job.timings.download_progress_period && fraction < 1.0f) return;
        last_progress = now;
        job.tasks.send(task::LauncherUpdateProgress{fraction});
    };
    transfer.request_failed = [](std::string text) {
        return locale::translate("install-error-download", {{"error", std::move(text)}});
    };
    transfer.connection_lost = [](std::string text) { return text; };
    return transfer_package(transfer).transform([](const TransferredPackage& came) { return came.digest; });
}

Outcome update(const LauncherUpdateJob& job) {
    const ManifestRelease& release = job.release;
    const fs::path folder = self_update_dir();
    const fs::path staging = folder / "staging";
    std::error_code ec;
    // A link planted at (or inside) the staging folder goes as a link, its target never entered.
    if (auto removed = platform::remove_tree(staging); !removed)
        return base::unexpected(removed.error().message + ": " + platform::path_text(removed.error().path));
    if (auto made = platform::create_own_folder(staging); !made) return base::unexpected(made.error().message);

    if (auto allowed = require_https_url(release.url, job.allow_insecure_http); !allowed)
        return base::unexpected(std::move(allowed).error());
    if (auto made = platform::create_own_folder(folder); !made) return base::unexpected(made.error().message);
    const fs::path package = folder / package_name;

    auto digest = fetch_package(job, folder);
    if (!digest) {
        // What came before the failure (up to the release's size) is no use to the next attempt.
        (void)platform::remove_own_file(package);
        return base::unexpected(std::move(digest).error());
    }
    if (auto proved = prove_package(*digest, release); !proved) {
        fs::remove(package, ec);
        return proved;
    }

    // A release of no stated size was downloaded without a cap; its file is read as it came.
    const std::uint64_t cap = release.size != 0 ? release.size : std::numeric_limits<std::uint64_t>::max();
    auto bytes = read_launcher_package(package, cap);
    if (!bytes) return base::unexpected(std::move(bytes).error());
    if (release.encrypted) {
        auto plain = decrypt_package(*bytes);
        if (!plain) return base::unexpected(std::move(plain).error());
        *bytes = std::move(*plain);
    }
    auto archive = PackageArchive::open_memory(std::as_bytes(std::span(*bytes)));
    if (!archive) return base::unexpected(std::move(archive).error());
    static constexpr std::array<std::string_view, 1> components = {"launcher"};
    if (auto same = verify_package_release(*archive, components, release); !same) return same;
    // The swap starts the staged copy of the running program's own name, which a release may carry
    // beside an executable of another name (a Windows name on Linux): both must be able to run.
    const std::optional<fs::path> exe = platform::executable_path();
    const std::string own_name = exe ? platform::path_text(exe->filename()) : std::string();  // entry names are UTF-8
    if (auto unpacked = extract_launcher_package(*archive, staging, {release.exe, own_name}); !unpacked)
        return unpacked;
    fs::remove(package, ec);

    if (!exe) return base::unexpected(std::string("the launcher's own path is unknown"));
    const fs::path install = exe->parent_path();
    if (install.empty()) return base::unexpected(std::string("launcher folder not found"));
    const fs::path exe_name = exe->filename();
    if (exe_name.empty()) return base::unexpected(std::string("launcher exe name not found"));
    if (fs::symlink_status(staging / exe_name, ec).type() != fs::file_type::regular) {
        fs::remove_all(staging, ec);
        return base::unexpected(locale::translate("launcher-update-error-package"));
    }
    return start_swap_script(staging, install, *exe, job.timings, job.spawn_swap);
}

// The script only appends to its log: the file is made new here, so that a link or a second name
// of another file planted at the name is never written through by the shell's redirection.
Outcome fresh_swap_log(const fs::path& folder) {
    const fs::path log = folder / "swap.log";
    if (auto removed = platform::remove_own_file(log); !removed)
        return base::unexpected(removed.error().message + ": " + platform::path_text(log));
    auto made = platform::create_file_below(folder, log.filename(), false);
    if (!made) return base::unexpected(made.error().message + ": " + platform::path_text(log));
    if (auto closed = made->close(); !closed) return base::unexpected(closed.error().message + ": " + platform::path_text(log));
    return {};
}

}  // namespace

base::Result<std::vector<std::uint8_t>, std::string> read_launcher_package(const fs::path& file,
                                                                          std::uint64_t max_size) {
    // Through the safe file layer like every file of ours: no link followed, no FIFO waited on, no
    // more read than the release said it holds.
    auto text = platform::read_own_file(file, max_size);
    if (!text)
        return base::unexpected(locale::translate("install-error-package-missing", {{"error", text.error().message}}));
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

Outcome start_swap_script(const fs::path& staging, const fs::path& install, const fs::path& exe,
                          const GameTimings& timings, const SwapSpawner& spawn) {
    const std::uint32_t pid = platform::current_process_id();
    const fs::path folder = self_update_dir();
    const fs::path started = folder / "swap.started";
    std::error_code ec;
    fs::remove(swap_failed_marker_path(), ec);
    fs::remove(started, ec);
    if (auto log = fresh_swap_log(folder); !log) return log;
    if (auto written = platform::write_swap_script(folder, swap_script_text(pid)); !written) return written;

    const platform::SwapScriptPaths paths{folder, staging, install, exe, swap_failed_marker_path()};
    if (auto spawned = spawn(paths, kSwapFlags); !spawned) {
        if (auto again = spawn(paths, kSwapFlagsInJob); !again) return again;
    }
    const auto deadline = Clock::now() + timings.swap_start_wait;
    while (Clock::now() < deadline) {
        if (fs::symlink_status(started, ec).type() == fs::file_type::regular) {
            fs::remove(started, ec);
            return {};
        }
        std::this_thread::sleep_for(timings.swap_start_poll);
    }
    return base::unexpected(locale::translate("launcher-update-error-start"));
}

void run_launcher_update(LauncherUpdateJob job) {
    auto result = update(job);
    job.tasks.send(task::LauncherUpdateFinished{result ? std::nullopt : std::optional(std::move(result).error())});
}

}  // namespace tovik::games
