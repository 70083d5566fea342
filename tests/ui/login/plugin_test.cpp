// The login plug-in in an app with the real states: what its build keeps, the screen it builds on
// entering the launcher state, which systems wait for that state, and the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "core/config/resources.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "games/plugin.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "tests/ui/login/launcher_fixture.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/code_input.hpp"
#include "ui/login/copy_id.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/site_link.hpp"
#include "ui/login/tab_focus.hpp"
#include "ui/login/title_bar.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::ui::Interaction;

// A whole app without a window for the login plug-in, driven by setting components and running
// updates. Passing false for the storage keeps it in Loading, which is how the tests reach the
// state before the launcher.
struct Launcher {
    engine::App app;

    // Without a session storage the initial load cannot run, so the app stays in Loading.
    explicit Launcher(bool with_storage = true, const std::function<void(engine::App&)>& before = {}) {
        // `before` lets a test put resources, entities or executor options into the app ahead of
        // the plug-in's build.
        testing::build_headless_launcher(app, with_storage, before);
    }
    engine::World& world() { return app.world(); }
    AppState state() { return world().resource<engine::State<AppState>>()->get(); }
    std::vector<Entity> screens() {
        std::vector<Entity> out;
        for (Entity e : engine::Query<Entity, engine::With<LoginScreen>>(world())) out.push_back(e);
        return out;
    }
    template <class Marker>
    std::optional<Entity> one() {
        // Empty unless exactly one entity carries the marker, so a successful lookup also rules
        // out duplicates.
        return engine::Query<Entity, engine::With<Marker>>(world()).single();
    }
    // Skips the pointer and marks the entity as pressed itself, then runs one update for the
    // handlers. The entity must already have an Interaction, as the pointer from get_mut is
    // dereferenced unchecked.
    void press(Entity e) {
        *world().get_mut<Interaction>(e) = Interaction::Pressed;
        app.update();
    }
};

TEST(LoginPlugin, build_keeps_resources_that_already_exist) {
    Launcher launcher(true, [](engine::App& app) {
        app.insert_resource(ResendCooldown{12.5f, true});
        // A field that no widget is copied into: the new sign-in form's empty e-mail box is.
        LoginFormData form;
        form.resend_pending = true;
        app.insert_resource(std::move(form));
    });
    // Defaults inserted over the existing resources would lose these values, so finding them again
    // shows that the build left both in place.
    EXPECT_EQ(launcher.world().resource<ResendCooldown>()->until, 12.5f);
    EXPECT_TRUE(launcher.world().resource<LoginFormData>()->resend_pending);
    for (bool present :
         {launcher.world().has_resource<SessionData>(), launcher.world().has_resource<GameSessions>(),
          launcher.world().has_resource<TermsScrollbarDragState>(),
          launcher.world().has_resource<PenaltyScrollbarDragState>(), launcher.world().has_resource<TermsLoader>(),
          launcher.world().has_resource<BackgroundImageLoader>()})
        EXPECT_TRUE(present);
}

TEST(LoginPlugin, entering_the_launcher_state_builds_one_full_window_screen_with_the_title_bar_last) {
    Launcher launcher;
    ASSERT_EQ(launcher.state(), AppState::Launcher);
    auto screens = launcher.screens();
    ASSERT_EQ(screens.size(), 1u);
    const auto& style = launcher.world().get<engine::ui::Node>(screens[0])->style;
    EXPECT_EQ(style.width, engine::ui::percent(100));
    EXPECT_EQ(style.height, engine::ui::percent(100));
    const auto& kids = *launcher.world().get<engine::Children>(screens[0]);
    ASSERT_FALSE(kids.empty());
    // The title bar is recognised by its height. As the last child it lies over its siblings, so
    // its buttons stay visible and reachable.
    EXPECT_EQ(launcher.world().get<engine::ui::Node>(kids[kids.size() - 1])->style.height,
              engine::ui::px(kTitleBarHeight));
    EXPECT_TRUE(launcher.one<screen::CloseButton>());
    EXPECT_TRUE(launcher.world().has_resource<screen::ActiveGameTab>());

    // A further update in the same state must not build again; the screen belongs to the entry
    // into the state.
    launcher.app.update();
    EXPECT_EQ(launcher.screens().size(), 1u) << "built once";
}

TEST(LoginPlugin, close_button_ends_the_app_only_in_the_launcher_state) {
    // A close button spawned while still loading: the close rule must not see it.
    Launcher loading(false, [](engine::App& app) {
        // Spawned by hand because the login screen, with its own close button, is not built in
        // Loading.
        app.world().spawn(engine::ui::Node{}, screen::CloseButton{}, Interaction::None);
    });
    ASSERT_EQ(loading.state(), AppState::Loading);
    loading.press(*loading.one<screen::CloseButton>());
    EXPECT_FALSE(loading.app.exit_requested());

    Launcher launcher;
    // The same press now goes through the close rule. With a session held it would lead to the
    // prompt first.
    launcher.press(*launcher.one<screen::CloseButton>());
    EXPECT_TRUE(launcher.app.exit_requested()) << "no session is held, so no prompt";
}

TEST(LoginPlugin, leaving_the_launcher_state_removes_the_screen_tree_only) {
    Launcher launcher;
    // A root node outside the screen's tree, to show that the teardown goes by the tree and does
    // not remove every UI node.
    const Entity overlay = launcher.world().spawn(engine::ui::Node{});
    const Entity close = *launcher.one<screen::CloseButton>();
    // This only requests the change; the transition and the teardown happen in the update that
    // follows.
    launcher.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Loading);
    launcher.app.update();
    EXPECT_TRUE(launcher.screens().empty());
    // The close button sits deeper in the tree, so its end shows that descendants go along with
    // the root.
    EXPECT_FALSE(launcher.world().is_alive(close));
    EXPECT_TRUE(launcher.world().is_alive(overlay));
}

TEST(LoginPlugin, keyboard_focus_runs_before_every_button_handler_in_any_executor_order) {
    // A handler placed before the focus step would see an Enter press one frame late, or see it
    // pressed and released in a single frame; the seeds shuffle whatever no edge orders.
    const auto name = [](auto fn) { return fmt::format("system@{:#x}", reinterpret_cast<std::uintptr_t>(fn)); };
    // Systems appear in the schedule's order under a name made from their function address, so
    // each handler is looked up by the address of the very function the plug-in registers.
    const std::vector<std::pair<const char*, std::string>> handlers{
        {"handle_block_modal_dismiss", name(&handle_block_modal_dismiss)},
        {"handle_copy_id_click", name(&copy_id::handle_copy_id_click)},
        {"handle_site_logo_click", name(&site_link::handle_site_logo_click)},
        {"handle_language_button", name(&handle_language_button)},
        {"handle_language_picker", name(&handle_language_picker)},
        {"handle_minimize_button", name(&handle_minimize_button)},
        {"handle_title_bar_drag", name(&handle_title_bar_drag)},
        {"handle_close_button", name(&close_prompt::handle_close_button)},
        {"handle_close_prompt_buttons", name(&close_prompt::handle_close_prompt_buttons)},
        {"redirect_code_box_click", name(&redirect_code_box_click)},
        {"handle_code_input", name(&handle_code_input)},
    };
    const std::string focus = name(&tab_focus::handle_tab_navigation);
    for (std::uint64_t seed : {1u, 2u, 3u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        // The seed has to be set before the order is worked out. A missing edge may go unnoticed
        // under one shuffle, so several seeds are tried.
        Launcher launcher(true, [&](engine::App& app) { app.set_executor_options(engine::ExecutorOptions{seed}); });
        const std::vector<std::string> order = launcher.app.schedule(engine::Update).order_names(launcher.world());
        const auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n); };
        ASSERT_NE(at(focus), order.end());
        for (const auto& [label, handler] : handlers) {
            // A handler that is not found yields end(), which compares as later than the focus
            // step and would pass the order check, so its presence is checked first.
            ASSERT_NE(at(handler), order.end()) << label << " is not registered";
            EXPECT_LT(at(focus), at(handler)) << label;
        }
    }
}

TEST(GlobeIcon, is_an_outlined_circle_with_a_filled_centre_and_empty_corners) {
    const auto rgba = draw_globe_icon_pixels();
    // 72 * 72 pixels of 4 bytes each make 20736.
    ASSERT_EQ(rgba.size(), 20736u);
    // Pixels lie row by row, four bytes each with alpha last: column 35, row 36 is at (36 * 72 +
    // 35) * 4 + 3 = 10511.
    auto alpha = [&](std::size_t col, std::size_t row) { return rgba[(row * kGlobeIconSize + col) * 4 + 3]; };
    for (auto [c, r] : {std::pair{0, 0}, {71, 0}, {0, 71}, {71, 71}}) EXPECT_EQ(alpha(c, r), 0) << c << "," << r;
    // With an even side of 72 no single pixel is the centre, so the four around it are checked.
    for (auto [c, r] : {std::pair{35, 35}, {36, 35}, {35, 36}, {36, 36}}) EXPECT_EQ(alpha(c, r), 255) << c << "," << r;
    // The red byte is full even where alpha is 0, so a pixel's transparency shows in its alpha
    // alone. The assertion stops at the first mismatch and does not report thousands.
    for (std::size_t i = 0; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255);
}

}  // namespace
}  // namespace tovik::ui::login
