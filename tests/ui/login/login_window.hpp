#pragma once
// The whole login screen as the launcher builds it, in a 1280 x 720 window on SDL's offscreen
// driver with the software renderer and the real fonts, for the tests that read its layout and
// pixels back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config/resources.hpp"
#include "core/locale/plugin.hpp"
#include "core/shell/tray.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "games/plugin.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/plugin.hpp"
#include "ui/ui_plugin.hpp"

namespace tovik::ui::login::testing {

using namespace engine;
using namespace engine::ui;

struct LoginWindow {
    App app;
    std::optional<WindowLoop> loop;

    explicit LoginWindow(locale::Language language = locale::Language::En,
                         const std::function<void(App&)>& before = {}) {
        testing::add_offscreen_window(app);
        app.add_plugin(UiPlugin{});
        app.add_plugin(StatesPlugin());
        app.add_plugin(locale::LocalePlugin{});
        app.world().remove_resource<locale::LanguageFirstRun>();
        app.add_plugin(games::GamesPlugin{});
        app.add_event<core::tray::HideToTray>();
        app.insert_resource(core::ServerConfig{"", 0});
        SessionStorage storage;
        storage.store = std::make_shared<platform::fake::MemoryCredentialStore>();
        app.insert_resource(std::move(storage));
        app.insert_resource(AssetFolder{std::string(TOVIK_SOURCE_DIR) + "/assets"});
        app.insert_resource(ClearColor{0.10f, 0.10f, 0.12f, 1.0f});
        if (before) before(app);
        app.add_plugin(LauncherUiPlugin{});
        app.world().spawn(Camera2d{});
        app.world().resource_mut<locale::CurrentLanguage>()->language = language;
        loop.emplace(app);
        settle();
    }
    ~LoginWindow() { loop.reset(); }
    World& world() { return app.world(); }

    // State changes, translation, the font switch and layout settle over a few frames.
    void settle() {
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(loop->frame());
    }
    void enter(LoginState state) {
        world().resource_mut<NextState<LoginState>>()->set(state);
        settle();
    }
    // Draws one more frame and keeps it as <build tree>/<folder>/<name>.png.
    const RgbaImage& shot(const std::string& name, const std::string& folder = "ui_pixels") {
        EXPECT_TRUE(loop->frame());
        const auto& frame = world().resource<Renderer>()->last_frame();
        EXPECT_TRUE(frame.has_value());
        const auto dir = std::filesystem::path(TOVIK_BINARY_DIR) / folder;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(write_png((dir / (name + ".png")).string(), *frame));
        return *frame;
    }
    template <class Marker>
    Entity one() {
        auto e = Query<Entity, With<Marker>>(world()).single();
        EXPECT_TRUE(e) << typeid(Marker).name();
        return e ? *e : Entity::null();
    }
    Entity child(Entity e, std::size_t i) { return (*world().get<Children>(e))[i]; }
    Entity parent(Entity e) { return world().get<Parent>(e)->get(); }
};

}  // namespace tovik::ui::login::testing
