#pragma once
// The login plug-in in a headless app with the real states and a language chosen on an earlier
// run. Two updates enter the launcher state; without a session storage the initial load cannot
// run and the app stays in Loading.
#include <functional>
#include <memory>
#include <optional>

#include "core/config/resources.hpp"
#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "games/plugin.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/plugin.hpp"

namespace tovik::ui::login::testing {

inline void build_headless_launcher(engine::App& app, bool with_storage,
                                    const std::function<void(engine::App&)>& before) {
    app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
    app.add_plugin(locale::LocalePlugin{});
    app.add_plugin(games::GamesPlugin{});
    app.init_resource<UiTheme>();
    app.init_resource<engine::ui::Images>();
    app.init_resource<engine::ui::Fonts>();
    // Searched already, nothing found: the picker opens without reading the system's fonts.
    app.insert_resource(CjkFont{std::nullopt, true});
    // A language was chosen on an earlier run; the first-run picker has its own test.
    app.world().remove_resource<locale::LanguageFirstRun>();
    app.init_resource<engine::ButtonInput<engine::MouseButton>>();
    app.add_event<core::tray::HideToTray>();
    // No server: the background worker only looks at its cache.
    app.insert_resource(core::ServerConfig{"", 0});
    if (with_storage) {
        SessionStorage storage;
        storage.store = std::make_shared<platform::fake::MemoryCredentialStore>();
        app.insert_resource(std::move(storage));
    }
    if (before) before(app);
    app.add_plugin(LoginPlugin{});
    app.update();
    app.update();
}

}  // namespace tovik::ui::login::testing
