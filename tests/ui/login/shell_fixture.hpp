#pragma once
// A headless app with the close prompt's systems, the resources they read and the localisation
// plug-in; the title bar's close button stands in as a bare node carrying CloseButton.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/query.hpp"
#include "games/events.hpp"
#include "games/library.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login::testing {

using close_prompt::ClosePromptAction;
using close_prompt::ClosePromptModal;
using engine::Entity;
using engine::ui::Interaction;

struct Shell {
    engine::App app;
    Entity close_button;

    // `extra` adds to the app before its first frame (start-up systems run then).
    explicit Shell(const std::function<void(engine::App&)>& extra = {}) {
        app.add_plugin(locale::LocalePlugin{});
        app.add_event<games::EndSessionAndExit>();
        app.init_resource<SessionData>();
        app.init_resource<GameSessions>();
        app.init_resource<games::GameLibrary>();
        app.init_resource<UiTheme>();
        app.add_systems(engine::Update, close_prompt::handle_close_button);
        app.add_systems(engine::Update, close_prompt::handle_close_prompt_buttons);
        app.add_systems(engine::Update, close_prompt::handle_close_prompt_hover);
        close_button = app.world().spawn(engine::ui::Node{}, screen::CloseButton{}, Interaction::None);
        if (extra) extra(app);
        app.update();
    }

    engine::World& world() { return app.world(); }

    // The framework turns an entity pressed in the frame the button goes down; the next frame it
    // is hovered while the pointer stays.
    void set(Entity e, Interaction i) {
        *world().get_mut<Interaction>(e) = i;
        app.update();
    }
    void press(Entity e) {
        set(e, Interaction::Pressed);
        if (world().has<Interaction>(e)) set(e, Interaction::Hovered);
    }

    std::size_t prompts() { return engine::Query<Entity, engine::With<ClosePromptModal>>(world()).count(); }
    std::size_t end_session_events() { return world().resource<engine::Events<games::EndSessionAndExit>>()->next_id(); }
    bool exited() { return app.exit_requested().has_value(); }

    Entity button(ClosePromptAction action) {
        for (auto [e, a] : engine::Query<Entity, const ClosePromptAction>(world()))
            if (a == action) return e;
        return Entity::null();
    }
    // Entities of the dialog in tree order (depth first, children in spawn order).
    std::vector<Entity> dialog_tree() {
        std::vector<Entity> out;
        auto root = engine::Query<Entity, engine::With<ClosePromptModal>>(world()).single();
        if (!root) return out;
        walk(*root, out);
        return out;
    }
    void walk(Entity e, std::vector<Entity>& out) {
        out.push_back(e);
        if (const auto* kids = world().get<engine::Children>(e))
            for (Entity c : *kids) walk(c, out);
    }
};

}  // namespace tovik::ui::login::testing
