// Pointer feedback of the title bar's window buttons and of the switch-account link's underline,
// on the title bar and the link as their builders make them.
#include "ui/login/window_controls.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/app/app.hpp"
#include "engine/ecs/query.hpp"
#include "ui/login/forms.hpp"
#include "ui/login/title_bar.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::Interaction;

// A small app with the theme and the two hover handlers, and no screen around them. The bar and
// the link come from their real builders under one plain root, so the tests depend on the markers
// and nodes those builders attach.
struct Controls {
    engine::App app;
    Controls() {
        app.init_resource<UiTheme>();
        app.add_systems(engine::Update, handle_window_button_hover, handle_switch_account_hover);
        const Entity root = app.world().spawn(engine::ui::Node{});
        engine::CommandQueue queue;
        engine::Commands commands(&app.world(), &queue);
        commands.entity(root).with_children([&](engine::ChildBuilder& b) {
            build_title_bar(b, engine::ui::ImageHandle{}, *app.world().resource<UiTheme>());
            spawn_switch_account_link(b, *app.world().resource<UiTheme>(), "account-sign-out");
        });
        // The builders only record commands, so the entities exist from here on. The update that
        // follows gives the handlers one frame with them before a test touches anything.
        queue.apply(app.world());
        app.update();
    }
    template <class Marker>
    Entity one() {
        // A missing or repeated marker is reported here, but the test goes on with the null
        // entity, as the check is not fatal.
        auto e = engine::Query<Entity, engine::With<Marker>>(app.world()).single();
        EXPECT_TRUE(e.has_value());
        return e ? *e : Entity::null();
    }
    // Changes the pointer state and runs one frame, so the handlers have reacted by the time it
    // returns.
    void set(Entity e, Interaction i) {
        *app.world().get_mut<Interaction>(e) = i;
        app.update();
    }
    Color background(Entity e) { return app.world().get<BackgroundColor>(e)->color; }
    // Runs no frame of its own: the caller decides when the handlers get to see the painted
    // colour.
    void paint(Entity e, Color c) { app.world().get_mut<BackgroundColor>(e)->color = c; }
};

TEST(WindowControls, the_window_buttons_light_up_while_hovered_and_pressed) {
    const Color hovered{1, 1, 1, 0.10f};
    const Color pressed{1, 1, 1, 0.15f};
    struct Step {
        Interaction pointer;
        Color shown;
    };
    // Each button gets a fresh app, so no hover state or colour carries over from the one before.
    for (const char* name : {"minimise", "close", "back"}) {
        SCOPED_TRACE(name);
        Controls c;
        const std::string n = name;
        const Entity button = n == "minimise" ? c.one<screen::MinimizeButton>()
                              : n == "close"  ? c.one<screen::CloseButton>()
                                              : c.one<BackButton>();
        // Follows a whole click: enter, press, release while still over the button, leave. White
        // goes through alpha 0.10, 0.15 and 0.10 again before it turns transparent, so the way
        // back from pressed is covered too.
        for (const Step& s : {Step{Interaction::Hovered, hovered}, Step{Interaction::Pressed, pressed},
                              Step{Interaction::Hovered, hovered}, Step{Interaction::None, kTransparent}}) {
            c.set(button, s.pointer);
            EXPECT_EQ(c.background(button), s.shown);
        }
        // Written on a change only: a colour painted by another system stays until the next one.
        c.paint(button, UiTheme{}.accent);
        c.app.update();
        EXPECT_EQ(c.background(button), UiTheme{}.accent);
        // The next change of the pointer, from None to Hovered, replaces the accent colour again.
        c.set(button, Interaction::Hovered);
        EXPECT_EQ(c.background(button), hovered);
    }
}

TEST(WindowControls, the_switch_account_underline_shows_while_the_pointer_is_over_the_link) {
    Controls c;
    const Entity link = c.one<SwitchAccountLink>();
    const Entity underline = c.one<SwitchAccountUnderline>();
    const Color line = UiTheme{}.text_secondary;
    // Hovered and pressed share one colour here, unlike the window buttons, so pressing the link
    // must not make the line flicker.
    for (auto [pointer, shown] : {std::pair{Interaction::Hovered, line}, std::pair{Interaction::Pressed, line},
                                  std::pair{Interaction::None, kTransparent}}) {
        c.set(link, pointer);
        EXPECT_EQ(c.background(underline), shown);
    }
    // The submit-button systems paint every button with an action, the link included; its own
    // background is put back every frame.
    c.paint(link, UiTheme{}.accent_disabled);
    // The pointer state is still None from the last step, so the background has to come back
    // without any change of interaction, the opposite of the rule for the window buttons.
    c.app.update();
    EXPECT_EQ(c.background(link), kTransparent);
}

}  // namespace
}  // namespace tovik::ui::login
