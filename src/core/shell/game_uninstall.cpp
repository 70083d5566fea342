#include "core/shell/game_uninstall.hpp"

#include "core/locale/language_store.hpp"
#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "core/config/resources.hpp"
#include "engine/log/log.hpp"
#include "platform/app_entries.hpp"
#include "platform/known_folders.hpp"
#include "platform/message_box.hpp"
#include "platform/named_mutex.hpp"
#include "platform/path_text.hpp"
#include "platform/remove_tree.hpp"
#include "platform/safe_files.hpp"

#include <filesystem>

namespace tovik::core::game_uninstall {
namespace fs = std::filesystem;
namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Looks at the entry itself, never where a link points.
bool is_file_or_link(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

void remove_shortcut() {
    auto desktop = platform::desktop_dir();
    if (!desktop) return;
    const fs::path link = *desktop / platform::desktop_shortcut_file_name(kDisplayName);
    // Only a file (or a link, removed as a link) is a shortcut; a folder of that name stays.
    if (is_file_or_link(link)) {
        std::error_code ec;
        fs::remove(link, ec);
    }
}

void remove_downloaded_packages() {
    // Deleted as files: a folder of such a name stays, a link goes without its target, and a
    // downloads folder that is itself a link (to a folder of the user's own) is not entered.
    const fs::path folder = launcher_data_dir() / "downloads";
    if (auto removed = platform::remove_own_files_named(folder, std::string(kGameId) + "-"); !removed)
        engine::log::warn("Failed to remove the downloads in {}: {}", platform::path_text(folder),
                          removed.error().message);
}

// Shows a box of the mode; false (with the reason logged) when it could not be shown at all.
bool show_box(const std::string& caption, const std::string& text, unsigned style, std::int32_t& answer) {
    answer = platform::show_message_box(caption, text, style);
    if (answer != platform::mb::id_none) return true;
    std::string reason = platform::last_message_box_error();
    if (reason.empty()) reason = "no dialog could be shown";
    engine::log::error("Could not show the uninstall dialog: {}", reason);
    return false;
}

}  // namespace

bool is_game_id(std::string_view argument) {
    while (!argument.empty() && is_white(argument.front())) argument.remove_prefix(1);
    while (!argument.empty() && is_white(argument.back())) argument.remove_suffix(1);
    const std::string_view id = kGameId;
    if (argument.size() != id.size()) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (lower(argument[i]) != id[i]) return false;
    }
    return true;
}

int run_uninstall_mode(std::string_view argument) {
    if (!is_game_id(argument)) {
        engine::log::warn("Unknown game to uninstall: {}", argument);
        return 0;
    }
    // Only this mode installs a table in this process; a refusal would mean one is already there.
    (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
    SettingsLanguageStore store;
    locale::set_active_language(locale::load_language(store).value_or(locale::Language::En));

    const std::string game = kDisplayName;
    const std::string caption = locale::translate("game-uninstall-title", {{"game", game}});

    std::int32_t answer = platform::mb::id_none;
    if (platform::named_mutex_exists(kClientMutex)) {
        return show_box(caption, locale::translate("game-uninstall-running", {{"game", game}}), kRunningStyle, answer)
                   ? 0
                   : 1;
    }

    const fs::path folder = default_game_install_dir();
    const std::string question =
        locale::translate("game-uninstall-confirm", {{"game", game}, {"folder", platform::path_text(folder)}});
    if (!show_box(caption, question, kConfirmStyle, answer)) return 1;
    if (answer != platform::mb::id_yes) return 0;

    std::error_code status_error;
    if (fs::exists(fs::symlink_status(folder, status_error))) {
        // Below the install root no folder on the way may be a link: the removal would follow it.
        const fs::path root = platform::game_install_root();
        if (auto removed = platform::remove_tree_below(root, folder.lexically_relative(root)); !removed) {
            const auto& err = removed.error();
            const std::string error = err.path == folder ? err.message : err.message + ": " + platform::path_text(err.path);
            engine::log::warn("Failed to remove {}: {}", platform::path_text(folder), error);
            return show_box(caption, locale::translate("game-uninstall-failed", {{"error", error}}), kFailedStyle,
                            answer)
                       ? 0
                       : 1;
        }
    }

    remove_shortcut();
    remove_downloaded_packages();
    if (auto removed = platform::remove_installed_app_entry(kAppEntryName); !removed) {
        engine::log::warn("Could not remove {} from Windows apps: {}", kGameId, removed.error());
    }

    return show_box(caption, locale::translate("game-uninstall-done", {{"game", game}}), kDoneStyle, answer) ? 0 : 1;
}

}  // namespace tovik::core::game_uninstall
