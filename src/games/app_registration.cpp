/*
 * Writes the installed game's entry in the Windows list of apps and puts a shortcut to the
 * launcher on the desktop. Registration goes in two stages: the descriptive values first, then the
 * size, which needs a walk through the whole game folder and is skipped when a stored one may
 * stay. Both jobs need the launcher's own path, since the uninstall command and the shortcut start
 * the launcher. A failure is logged as a warning and ends the work on that item.
 */
#include "games/app_registration.hpp"

#include "core/config/resources.hpp"
#include "engine/log/log.hpp"
#include "games/jobs.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "platform/process_info.hpp"

#include <limits>

namespace tovik::games {
namespace fs = std::filesystem;

std::string_view service_website() { return TOVIK_SERVICE_WEBSITE; }

std::string app_entry_name(GameId game) { return "Tovik." + std::string(game.display_name); }

std::vector<platform::AppEntryValue> app_entry_values(GameId game, const InstalledInfo& info, const fs::path& game_dir,
                                                      const fs::path& launcher) {
    // The quotes keep a launcher path with spaces together as one argument; the game's id follows
    // as the value of the switch.
    const std::string uninstall = "\"" + platform::path_text(launcher) + "\" --uninstall-game " + std::string(game.id_text);
    // NoModify and NoRepair set to 1 tell Windows to offer no change or repair for the entry,
    // which leaves uninstalling.
    return {
        {"DisplayName", std::string(game.display_name)},
        {"DisplayVersion", info.version},
        {"Publisher", std::string(kPublisher)},
        {"URLInfoAbout", std::string(service_website())},
        {"DisplayIcon", platform::path_text(game_dir / info.exe)},
        {"InstallLocation", platform::path_text(game_dir)},
        {"UninstallString", uninstall},
        {"NoModify", std::uint32_t{1}},
        {"NoRepair", std::uint32_t{1}},
    };
}

std::uint32_t estimated_size_kib(std::uint64_t bytes) {
    // 1535 bytes give 1 KiB. 4 TiB would give 4294967296, one more than 32 bits hold, so it is
    // stored as 4294967295; a plain cast would have made it 0.
    const std::uint64_t kib = bytes / 1024;
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(kib < most ? kib : most);
}

std::uint64_t directory_size(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    std::uint64_t total = 0;
    for (const fs::directory_entry& entry : it) {
        std::error_code entry_error;
        // Asks about the entry itself, without following links. A link to a folder is therefore
        // not entered, and a link back to a parent cannot make the recursion endless.
        const fs::file_status status = entry.symlink_status(entry_error);
        if (entry_error) continue;
        if (fs::is_directory(status)) {
            total += directory_size(entry.path());
            continue;
        }
        if (fs::is_symlink(status)) {
            // The link itself, never what it points to.
            std::error_code link_error;
            const fs::path target = fs::read_symlink(entry.path(), link_error);
            // Adds the length of the link's target text in native path characters: a target of
            // "data/a" adds 6.
            if (!link_error) total += target.native().size();
            continue;
        }
        const std::uintmax_t size = entry.file_size(entry_error);
        if (!entry_error) total += size;
    }
    return total;
}

void register_uninstall_entry(const InstalledInfo& info, bool recompute) {
    const GameId game = GameId::ulmora();
    const auto warn = [&](const std::string& error) {
        engine::log::warn("Could not register {} in Windows apps: {}", game.id_text, error);
    };
    const auto launcher = platform::executable_path();
    if (!launcher) return warn("the system did not report the launcher's path");
    const fs::path game_dir = core::default_game_install_dir();
    const std::string name = app_entry_name(game);

    const auto values = app_entry_values(game, info, game_dir, *launcher);
    // A failed write ends the registration here, so the folder is not measured for an entry that
    // could not be written.
    if (auto written = platform::write_installed_app_entry(name, values); !written) return warn(written.error());

    // At start-up a stored size stays: measuring a large game is slow. An install measures again.
    if (!recompute && platform::read_installed_app_entry_number(name, "EstimatedSize")) return;
    const platform::AppEntryValue size{"EstimatedSize", estimated_size_kib(directory_size(game_dir))};
    if (auto written = platform::write_installed_app_entry(name, {&size, 1}); !written) warn(written.error());
}

void create_desktop_shortcut(const InstalledInfo& info) {
    const GameId game = GameId::ulmora();
    const auto desktop = platform::desktop_dir();
    if (!desktop) {
        engine::log::warn("Desktop folder not found; skipping {} shortcut", game.id_text);
        return;
    }
    const fs::path link = *desktop / platform::desktop_shortcut_file_name(game.display_name);
    // Whatever is there (a link to anywhere included) stays, and nothing is said about it.
    std::error_code ec;
    // Looks at the link itself, so one whose target is gone still counts as present and is not
    // overwritten.
    if (fs::exists(fs::symlink_status(link, ec))) return;
    const auto launcher = platform::executable_path();
    if (!launcher) {
        engine::log::warn("Launcher path unavailable; skipping {} shortcut: {}", game.id_text,
                          "the system did not report the launcher's path");
        return;
    }
    platform::ShortcutFields fields;
    // The shortcut opens the launcher but carries the icon and name of the game.
    fields.target = *launcher;
    fields.icon = core::default_game_install_dir() / info.exe;
    fields.description = std::string(game.display_name);
    fields.link = link;
    if (auto made = platform::create_shortcut(fields); !made) {
        engine::log::warn("Could not create {}: {}", platform::path_text(link), made.error());
        return;
    }
    engine::log::info("Desktop shortcut created: {}", platform::path_text(link));
}

// Passes false for `recompute`, so only entries without a stored size cost a walk through the
// folder.
void run_register_installed(RegisterInstalledJob job) {
    for (const InstalledInfo& info : job.installed) register_uninstall_entry(info, false);
}

}  // namespace tovik::games
