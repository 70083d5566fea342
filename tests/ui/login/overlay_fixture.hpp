#pragma once
// A headless 1280 x 720 login window for the overlays: layout and picking on the ECS with the real
// fonts, a pointer the test moves and presses (no SDL), the localisation, and a stand-in screen
// below the overlays: a full-size sidebar button under the terms panel's left part, a button
// across the whole pane and the site logo, each recording presses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/locale/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login::testing {

using engine::Entity;
using engine::ui::ComputedNode;
using engine::ui::Interaction;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// Loads the theme's fonts into the app's font store.
inline UiTheme theme_with_fonts(engine::App& app) {
    UiTheme theme;
    auto& fonts = *app.world().resource_mut<engine::ui::Fonts>();
    auto load = [&](const char* path) {
        auto f = fonts.load_file(std::string(TOVIK_SOURCE_DIR) + "/assets/" + path);
        EXPECT_TRUE(f.has_value()) << path;
        return f.value_or(kMissingFont);
    };
    theme.font_bold = load(kFontBoldPath);
    theme.font_regular = load(kFontRegularPath);
    theme.font_semibold = load(kFontSemiboldPath);
    theme.font_title = load(kFontTitlePath);
    return theme;
}

// A press that does not come through the pointer (the keyboard's): an entity marked with it is
// pressed by `press_marked` in update, before any system ordered after it looks.
struct PressNow {};
inline void press_marked(engine::Commands commands,
                         engine::Query<Entity, engine::ui::Interaction, engine::With<PressNow>> marked) {
    for (auto [e, interaction] : marked) {
        *interaction = Interaction::Pressed;
        commands.entity(e).remove<PressNow>();
    }
}

struct OverlayWindow {
    engine::App app;
    Entity window;
    Entity sidebar_button;  // where the sign-in form's submit button lies, under the terms panel
    Entity pane_button;     // the whole background pane
    Entity site_logo;

    // `extra` adds systems before the first frame.
    explicit OverlayWindow(const std::function<void(engine::App&)>& extra = {}) {
        app.add_plugin(engine::ui::UiPlugin{});
        app.add_plugin(locale::LocalePlugin{});
        app.init_resource<engine::ButtonInput<engine::MouseButton>>();
        engine::Window w;
        w.resolution.width = 1280;
        w.resolution.height = 720;
        window = app.world().spawn(std::move(w), engine::PrimaryWindow{});
        app.insert_resource(theme_with_fonts(app));
        app.add_systems(engine::PostUpdate, block_pointer_under_overlays);
        app.add_systems(engine::Update, press_marked);
        app.add_systems(engine::Update, engine::system(handle_block_modal_dismiss).after(press_marked));

        engine::ui::Style screen;
        screen.width = engine::ui::percent(100);
        screen.height = engine::ui::percent(100);
        engine::ui::Style sidebar;
        sidebar.width = engine::ui::px(355);
        sidebar.height = engine::ui::percent(100);
        sidebar.flex_direction = engine::ui::FlexDirection::Column;
        engine::ui::Style logo;
        logo.height = engine::ui::px(120);
        engine::ui::Style fill;
        fill.flex_grow = 1;
        auto& world = app.world();
        Entity root = world.spawn(engine::ui::Node{screen}, LoginScreen{});
        Entity side = world.spawn(engine::ui::Node{sidebar});
        site_logo =
            world.spawn(engine::ui::Node{logo}, site_link::SiteLogoLink{}, engine::ui::Button{}, Interaction::None);
        sidebar_button = world.spawn(engine::ui::Node{fill}, engine::ui::Button{}, Interaction::None);
        pane_button = world.spawn(engine::ui::Node{fill}, engine::ui::Button{}, Interaction::None);
        world.add_child(root, side);
        world.add_child(side, site_logo);
        world.add_child(side, sidebar_button);
        world.add_child(root, pane_button);
        if (extra) extra(app);
        frame();
    }

    engine::World& world() { return app.world(); }
    const UiTheme& theme() { return *world().resource<UiTheme>(); }
    engine::ButtonInput<engine::MouseButton>& mouse() {
        return *world().resource_mut<engine::ButtonInput<engine::MouseButton>>();
    }
    // One frame; presses and releases last for that frame only, as the window layer does it.
    void frame() {
        app.update();
        mouse().clear();
    }
    // Overlays spawned by a system or by hand need a frame to be laid out and a second one for
    // picking to see them and their blocker.
    void settle() {
        frame();
        frame();
    }
    void point(float x, float y) {
        auto* w = world().get_mut<engine::Window>(window);
        w->cursor_x = x;
        w->cursor_y = y;
    }
    // A press at (x, y) and its release the frame after: what an update system sees of one click.
    void click(float x, float y) {
        point(x, y);
        frame();
        mouse().press(engine::MouseButton::Left);
        frame();
    }
    void release() {
        mouse().release(engine::MouseButton::Left);
        frame();
    }
    Interaction interaction(Entity e) { return *world().get<Interaction>(e); }

    Rect rect(Entity e) {
        const ComputedNode* c = world().get<ComputedNode>(e);
        if (!c) return {};
        const auto size = c->logical_size();
        return {c->position.x, c->position.y, size.x, size.y};
    }
    template <class Marker>
    Entity single() {
        auto e = engine::Query<Entity, engine::With<Marker>>(world()).single();
        return e ? *e : Entity::null();
    }
    template <class Marker>
    std::size_t count() {
        return engine::Query<Entity, engine::With<Marker>>(world()).count();
    }
    std::vector<Entity> children(Entity e) {
        std::vector<Entity> out;
        if (const auto* kids = world().get<engine::Children>(e))
            for (Entity c : *kids) out.push_back(c);
        return out;
    }
    Entity child(Entity e, std::size_t i) {
        auto kids = children(e);
        return i < kids.size() ? kids[i] : Entity::null();
    }
    // The first span of every text below `e`, depth first.
    std::vector<std::string> texts(Entity e) {
        std::vector<std::string> out;
        collect_texts(e, out);
        return out;
    }
    void collect_texts(Entity e, std::vector<std::string>& out) {
        if (const auto* t = world().get<engine::ui::Text>(e))
            out.push_back(t->paragraph.spans.empty() ? std::string() : t->paragraph.spans[0].text);
        for (Entity c : children(e)) collect_texts(c, out);
    }
    // Runs a builder that takes deferred commands, as a system would, and applies them.
    template <class F>
    void spawn(F&& build) {
        engine::CommandQueue queue;
        engine::Commands commands(&world(), &queue);
        build(commands, theme());
        queue.apply(world());
    }
};

}  // namespace tovik::ui::login::testing
