#include "games/install.hpp"

#include <chrono>
#include <system_error>

#include "core/config/resources.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/app_registration.hpp"
#include "games/installed.hpp"
#include "games/jobs.hpp"
#include "games/package_files.hpp"
#include "games/package_reader.hpp"
#include "platform/path_text.hpp"
#include "platform/private_file.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
    return platform::path_text(path);
}

std::int64_t unix_seconds_now() {
    const auto since =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return since.count() < 0 ? 0 : static_cast<std::int64_t>(since.count());
}

// A marker that stays makes the game read as not installed until the next install; the removal
// is tried a second time before that is accepted.
void remove_marker(const fs::path& marker) {
    if (platform::remove_own_file(marker)) return;
    auto again = platform::remove_own_file(marker);
    if (again) return;
    engine::log::warn("{}: could not remove {}: {}", GameId::id_text, kInstallMarkerName, again.error().message);
}

}  // namespace

base::Result<void, std::string> write_install_marker(const fs::path& marker) {
    const auto failed = [&](std::string error) {
        return base::unexpected(
            locale::translate("install-error-create", {{"path", path_text(marker)}, {"error", std::move(error)}}));
    };
    auto file = platform::create_file_below(marker.parent_path(), marker.filename(), false);
    if (!file) return failed(std::move(file).error().message);
    if (auto closed = file->close(); !closed) return failed(std::move(closed).error().message);
    return {};
}

base::Result<InstalledInfo, std::string> install_package_into(const fs::path& game_dir, const fs::path& package,
                                                              const ManifestRelease& release) {
    // Made readable for all but writable by this user alone, and no link on the way: the files
    // unpacked into it are refused in a folder that others may change.
    if (auto made = platform::create_game_folder(game_dir); !made)
        return base::unexpected(locale::translate("install-error-game-dir", {{"error", made.error().text()}}));
    const fs::path marker = game_dir / kInstallMarkerName;

    InstalledInfo info;
    {
        // The package is read through one open file: hashed and its tag checked before anything is
        // unpacked, decrypted as libzip reads it. Released before the record is returned, so the
        // caller may delete the package.
        auto archive = open_package_archive(package, release.encrypted, release.sha256);
        if (!archive) return base::unexpected(std::move(archive).error());
        if (auto same = verify_package_release(*archive, GameId::manifest_release_keys, release); !same)
            return base::unexpected(std::move(same).error());
        // A refused entry found only during extraction would leave the marker, and with it a game
        // that no longer starts; every name is checked while the earlier install is still whole.
        if (auto names = check_package_entries(*archive); !names) return base::unexpected(std::move(names).error());
        if (auto marked = write_install_marker(marker); !marked) return base::unexpected(std::move(marked).error());
        if (auto extracted = extract_package(*archive, game_dir, release.exe); !extracted)
            return base::unexpected(std::move(extracted).error());
    }
    info.version = release.version;
    info.exe = release.exe;
    info.installed_at = unix_seconds_now();
    info.arch = release.arch;
    if (auto saved = save_installed_info(game_dir, info); !saved) return base::unexpected(std::move(saved).error());
    remove_marker(marker);
    return info;
}

base::Result<InstalledInfo, std::string> install_package(const fs::path& package, const ManifestRelease& release) {
    return install_package_into(core::default_game_install_dir(), package, release);
}

void run_install_task(InstallJob job) {
    // An interrupted install, an unreadable record or a missing client all count as nothing
    // installed: the shortcut is made again.
    const bool first_install = !load_installed_info().has_value();
    auto installed = install_package(job.package, job.release);
    if (!installed) {
        job.tasks.send(task::InstallFinished{std::move(installed).error()});
        return;
    }
    (void)platform::remove_own_file(job.package);
    if (first_install) create_desktop_shortcut(*installed);
    register_uninstall_entry(*installed, true);
    job.tasks.send(task::InstallFinished{std::move(*installed)});
}

}  // namespace tovik::games
