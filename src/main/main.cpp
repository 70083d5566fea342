// The program's entry: the uninstall mode, or the launcher with its single window.
#include "core/config/config.hpp"
#include "core/config/resources.hpp"
#include "core/core_plugin.hpp"
#include "core/shell/game_uninstall.hpp"
#include "core/shell/paths.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "games/plugin.hpp"
#include "networking/plugin.hpp"
#include "platform/credential_store.hpp"
#include "platform/named_event.hpp"
#include "platform/named_mutex.hpp"
#include "platform/path_text.hpp"
#include "platform/private_file.hpp"
#include "platform/process_info.hpp"
#include "session/storage.hpp"
#include "states/states.hpp"
#include "ui/theme.hpp"
#include "ui/ui_plugin.hpp"

#include <filesystem>
#include <string>

// Last: on Windows it renames main.
#include "engine/window/program_entry.hpp"

namespace {

constexpr const char* kInstanceMutex = "Global\\TovikLauncherMutex";
constexpr const char* kLogFile = "launcher.log";

// Asks the running instance to come to the front; nothing when it cannot be reached.
void signal_running_instance() {
    platform::allow_any_process_to_take_foreground();
    (void)platform::set_named_event(tovik::core::tray::kShowRequestEvent);  // this instance exits either way
}

// The fonts and images ship in "assets" beside the program; a program run from elsewhere (a
// developer's build folder without them) falls back to "assets" in the current folder.
std::string asset_folder() {
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
        std::error_code ec;
        const auto beside = exe->parent_path() / "assets";
        if (std::filesystem::is_directory(beside, ec)) return platform::path_text(beside);
    }
    return "assets";
}

engine::Window primary_window(bool start_hidden) {
    engine::Window w;
    w.title = tovik::core::tray::kWindowTitle;
    w.name = "tovik-launcher";
    w.resolution.width = 1280;
    w.resolution.height = 720;
    w.position.kind = engine::WindowPosition::Kind::Centered;
    w.present_mode = engine::PresentMode::AutoVsync;
    w.resizable = false;
    w.decorations = false;
    w.visible = !start_hidden;
    w.focused = !start_hidden;
    return w;
}

// The log also goes to "launcher.log" in the launcher data folder, started afresh at each start of
// the launcher itself: on Windows the program is a GUI program, and started from the shell it has
// no console to write to.
void log_to_file() {
    const std::filesystem::path folder = tovik::core::launcher_data_dir();
    if (!platform::create_private_dirs(folder)) return;
    (void)engine::log::write_also_to_file(folder / kLogFile);  // without it the lines still reach stderr
}

}  // namespace

int main(int argc, char** argv) {
    platform::use_parent_console();
    engine::log::set_name("tovik");
    platform::set_arguments(argc, argv);
    const auto& args = platform::arguments();

    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--uninstall-game") {
            return tovik::core::game_uninstall::run_uninstall_mode(i + 1 < args.size() ? args[i + 1] : std::string());
        }
    }

    // Held until the process ends, however it ends.
    auto guard = platform::create_named_mutex(kInstanceMutex);
    if (!guard) {
        signal_running_instance();
        return 1;
    }

    log_to_file();
    tovik::core::config::load_config_file();
    tovik::core::paths::record_launcher_path();
    const bool start_hidden = tovik::core::tray::started_with_tray_flag();

    // The app ends before the exit code leaves main: its plug-ins' resources are released first.
    engine::AppExit exit = engine::AppExit::success();
    {
        engine::App app;
        app.add_plugins(engine::default_window_plugins().set(engine::WindowPlugin(primary_window(start_hidden))));
        app.add_plugin(engine::ui::UiPlugin());  // after the window: its drawing follows the clear
        app.add_plugin(tovik::core::CorePlugin());
        app.add_plugin(tovik::StatesPlugin());
        app.add_plugin(tovik::networking::NetworkingPlugin());
        app.add_plugin(tovik::games::GamesPlugin());
        app.insert_resource(tovik::ui::AssetFolder{asset_folder()});
        app.add_plugin(tovik::ui::LauncherUiPlugin());
        tovik::session::SessionStorage storage;
        storage.store = platform::make_system_credential_store();
        storage.dirs = platform::user_app_data_dirs();
        app.insert_resource(std::move(storage));
        exit = app.run();
    }
    return exit.code();
}
