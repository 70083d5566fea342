// The title bar as built, the drag area and the minimise button, and its close button driving the
// close rule.
#include <gtest/gtest.h>

#include "tests/ui/login/shell_fixture.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/login/title_bar.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using engine::ui::Node;

// Resource that carries the root's id out of the startup system, which has no return value, so
// that a test can look the entity up again.
struct ScreenRoot {
    Entity entity;
};

// Builds just enough of the login screen for the bar to have a parent and an earlier sibling. The
// bar must stay the last thing spawned here, because the first test finds it as the root's last
// child.
void spawn_screen_with_title_bar(engine::Commands commands, engine::Res<UiTheme> theme) {
    auto root = commands.spawn(Node{}, LoginScreen{});
    commands.insert_resource(ScreenRoot{root.id()});
    root.with_children([&](engine::ChildBuilder& b) {
        b.spawn(Node{});  // stands for the sidebar and the pane spawned before the bar
        build_title_bar(b, engine::ui::ImageHandle{}, *theme);
    });
}

// Passes the base shell a callback that registers the event, the mouse input, the builder and the
// two handlers under test. It then replaces the inherited close_button, so
// shell.press(shell.close_button) acts on the button the builder made.
struct TitleBarShell : Shell {
    Entity window;
    TitleBarShell()
        : Shell([](engine::App& app) {
              app.add_event<core::tray::HideToTray>();
              app.init_resource<engine::ButtonInput<engine::MouseButton>>();
              app.add_systems(engine::Startup, spawn_screen_with_title_bar);
              app.add_systems(engine::Update, handle_title_bar_drag);
              app.add_systems(engine::Update, handle_minimize_button);
          }) {
        window = world().spawn(engine::Window{}, engine::PrimaryWindow{});
        // The bare close button of the plain shell gives way to the one the builder made.
        world().despawn(close_button);
        // Looked up only after the despawn, so that the builder's button is the one left carrying
        // the marker.
        close_button = one<screen::CloseButton>();
    }
    // Gives the null entity when the query has no single answer.
    template <class Marker>
    Entity one() {
        auto e = engine::Query<Entity, engine::With<Marker>>(world()).single();
        return e ? *e : Entity::null();
    }
    // The id the next event will get serves as the number sent so far, so the count does not
    // depend on how long events stay buffered.
    std::size_t hides() { return world().resource<engine::Events<core::tray::HideToTray>>()->next_id(); }
    bool drag_requested() { return world().get<engine::Window>(window)->start_drag_move; }
};

TEST(TitleBar, lies_over_the_top_edge_with_the_drag_area_below_the_buttons) {
    TitleBarShell shell;
    const Entity root = shell.world().resource<ScreenRoot>()->entity;
    const auto& root_children = *shell.world().get<engine::Children>(root);
    // Last among its siblings, so it is drawn over the panes spawned before it.
    const Entity bar = root_children[root_children.size() - 1];
    const auto& bar_style = shell.world().get<Node>(bar)->style;
    EXPECT_EQ(bar_style.position_type, engine::ui::PositionType::Absolute);
    EXPECT_EQ(bar_style.height, engine::ui::px(32));
    EXPECT_EQ(bar_style.width, engine::ui::percent(100));

    const auto& parts = *shell.world().get<engine::Children>(bar);
    // Fatal, because the checks below index parts 0 to 3.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_TRUE(shell.world().has<screen::TitleBarDragArea>(parts[0]));
    EXPECT_EQ(shell.world().get<Node>(parts[1])->style.left, engine::ui::px(UiTheme{}.sidebar_width));
    EXPECT_TRUE(shell.world().has<BackButton>(parts[2]));
    EXPECT_EQ(*shell.world().get<LoginAction>(parts[2]), LoginAction::Back);
    EXPECT_EQ(shell.world().get<Node>(parts[2])->style.visibility, engine::ui::Visibility::Hidden);

    const auto& buttons = *shell.world().get<engine::Children>(parts[3]);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_TRUE(shell.world().has<LanguageButton>(buttons[0]));
    EXPECT_TRUE(shell.world().has<engine::ui::UiImage>((*shell.world().get<engine::Children>(buttons[0]))[0]));
    EXPECT_TRUE(shell.world().has<screen::MinimizeButton>(buttons[1]));
    EXPECT_TRUE(shell.world().has<screen::CloseButton>(buttons[2]));
    for (Entity b : buttons) {
        EXPECT_TRUE(shell.world().has<engine::ui::Button>(b));
        EXPECT_EQ(shell.world().get<Node>(b)->style.width, engine::ui::px(46));
    }
}

TEST(TitleBar, a_left_press_on_the_drag_area_asks_to_move_the_window_and_a_right_press_does_not) {
    TitleBarShell shell;
    const Entity area = shell.one<screen::TitleBarDragArea>();
    auto& mouse = *shell.world().resource_mut<engine::ButtonInput<engine::MouseButton>>();

    // The refused case comes first: nothing in this test clears start_drag_move, so a left press
    // before it would leave the flag set and hide the result.
    mouse.press(engine::MouseButton::Right);
    shell.set(area, Interaction::Pressed);
    EXPECT_FALSE(shell.drag_requested());
    // Back to None, so that the next Pressed is a change again and not a state the handler has
    // already seen.
    shell.set(area, Interaction::None);
    mouse.release(engine::MouseButton::Right);

    mouse.press(engine::MouseButton::Left);
    shell.set(area, Interaction::Pressed);
    EXPECT_TRUE(shell.drag_requested());
}

TEST(TitleBar, one_click_on_minimise_sends_exactly_one_hide_to_tray) {
    TitleBarShell shell;
    const Entity minimise = shell.one<screen::MinimizeButton>();
    // Hovering alone must send nothing.
    shell.set(minimise, Interaction::Hovered);
    EXPECT_EQ(shell.hides(), 0u);
    shell.press(minimise);  // pressed, then the pointer stays on it
    // One more frame with the button still pressed. A handler that sent on every pressed frame
    // would bring the count to 2 here.
    shell.app.update();
    EXPECT_EQ(shell.hides(), 1u);
    shell.press(minimise);
    EXPECT_EQ(shell.hides(), 2u);
}

TEST(TitleBar, its_close_button_runs_the_close_rule) {
    {
        // No refresh token is set in this shell, so the press ends the app at once.
        TitleBarShell shell;
        shell.press(shell.close_button);
        EXPECT_TRUE(shell.exited());
    }
    TitleBarShell shell;
    // With a refresh token in the session the same press has to open one prompt and leave the app
    // running.
    shell.world().resource_mut<SessionData>()->refresh_token = base::SecretString("rt");
    shell.press(shell.close_button);
    EXPECT_FALSE(shell.exited());
    EXPECT_EQ(shell.prompts(), 1u);
}

}  // namespace
}  // namespace tovik::ui::login
