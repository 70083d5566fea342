/*
 * Assembles the shell's core by adding its plugins to the app in a fixed order and then inserting
 * the clear colour. The camera is only registered as a start-up system here; its entity is spawned
 * when that system runs.
 */
#include "core/core_plugin.hpp"

#include "core/device/device_info_plugin.hpp"
#include "core/locale/language_store.hpp"
#include "core/locale/plugin.hpp"
#include "core/config/resources.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/renderer.hpp"

#include <memory>

namespace tovik::core {

void setup_camera(engine::Commands commands) { commands.spawn(engine::ui::Camera2d{}, MainCamera{}); }

void CameraPlugin::build(engine::App& app) { app.add_systems(engine::Startup, setup_camera); }

void CorePlugin::build(engine::App& app) {
    app.add_plugin(CameraPlugin());
    app.add_plugin(ResourcesPlugin());
    app.add_plugin(tray::TrayPlugin());
    app.add_plugin(DeviceInfoPlugin());
    locale::LocalePlugin locale_plugin;
    // The store has to be set before the plugin is moved into the app.
    locale_plugin.store = std::make_shared<SettingsLanguageStore>();
    app.add_plugin(std::move(locale_plugin));
    app.insert_resource(engine::ClearColor{0.10f, 0.10f, 0.12f, 1.0f});
}

}  // namespace tovik::core
