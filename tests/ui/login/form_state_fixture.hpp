#pragma once
// A headless app with the real states, the localisation, a frame clock the test moves, the form
// switchers of the sign-in states and the form-state systems as the login plug-in registers them.
// The requests the systems send are caught on a channel of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/locale/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/query.hpp"
#include "engine/window/fake/clipboard.hpp"
#include "engine/window/input.hpp"
#include "networking/client.hpp"
#include "states/states.hpp"
#include "tests/ui/login/language_pick.hpp"
#include "ui/components.hpp"
#include "ui/login/form_state.hpp"
#include "ui/login/form_switching.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/timings.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/input_systems.hpp"

namespace tovik::ui::login::testing {

using engine::Entity;
using engine::ui::Color;
using engine::ui::Interaction;

struct FormStateApp {
    engine::App app;
    engine::ManualClock clock;
    std::optional<engine::Receiver<networking::NetworkRequest>> sent;
    Entity wrapper;
    Entity back_button;

    // `before` adds to the app before its first frame; that frame enters the launcher and builds
    // the sign-in form.
    explicit FormStateApp(const std::function<void(engine::App&)>& before = {}) {
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
        app.add_plugin(locale::LocalePlugin{});
        app.world().remove_resource<locale::LanguageFirstRun>();
        app.init_resource<UiTheme>();
        app.init_resource<LoginFormData>();
        app.init_resource<SessionData>();
        app.init_resource<ResendCooldown>();
        app.init_resource<LanguagePick>();
        app.init_resource<engine::ButtonInput<engine::KeyCode>>();
        app.add_event<engine::KeyboardInput>();
        app.insert_non_send_resource(engine::SystemClipboard{std::make_shared<engine::FakeClipboard>()});

        // The connection task keeps running; what the systems send comes to this test instead.
        networking::NetworkClient client;
        auto [to_test, from_systems] = engine::channel<networking::NetworkRequest>();
        client.requests = std::move(to_test);
        sent.emplace(std::move(from_systems));
        app.insert_resource(std::move(client));

        for (LoginSystems group :
             {LoginSystems::SignInFlow, LoginSystems::AccountAndOverlays, LoginSystems::LegalAndFocus})
            app.configure_sets(engine::Update, engine::set(group).run_if(engine::in_state(AppState::Launcher)));
        app.add_systems(engine::OnEnter(LoginState::EmailInput), switch_to_email_form);
        app.add_systems(engine::OnEnter(LoginState::AwaitingCode), switch_to_code_form);
        app.add_systems(engine::OnEnter(LoginState::ResetPassword), switch_to_reset_password_form);
        app.add_systems(engine::OnEnter(LoginState::CreatePassword), switch_to_create_password_form);
        // The widgets' own systems these forms lean on, gated as the widgets register them: typing
        // into the focused box and the countdown.
        app.add_systems(engine::Update, engine::system(apply_language_pick)
                                            .before(LoginSystems::SignInFlow)
                                            .before(LoginSystems::AccountAndOverlays)
                                            .before(LoginSystems::LegalAndFocus));
        app.add_systems(engine::Update,
                        engine::systems(handle_keyboard_input, update_countdown_timers).when_inputs_change());
        add_form_state_systems(app);

        wrapper = app.world().spawn(engine::ui::Node{}, screen::SidebarContentWrapper{});
        back_button = app.world().spawn(engine::ui::Node{}, BackButton{}, LoginAction::Back, engine::ui::Button{},
                                        Interaction::None, engine::ui::Visibility::Hidden,
                                        engine::ui::BackgroundColor{kTransparent});
        if (before) before(app);
        app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Launcher);
        app.update();
    }

    engine::World& world() { return app.world(); }
    LoginFormData& form() { return *world().resource_mut<LoginFormData>(); }
    const UiTheme& theme() { return *world().resource<UiTheme>(); }

    void frame(std::chrono::milliseconds step = std::chrono::milliseconds(16)) {
        clock.advance(step);
        app.update();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The transition happens in the next frame's state step; the new form's entities exist from it.
    void enter(LoginState state) {
        world().resource_mut<engine::NextState<LoginState>>()->set(state);
        frame();
    }
    std::optional<LoginState> state() {
        const auto* s = world().resource<engine::State<LoginState>>();
        return s ? std::optional<LoginState>(s->get()) : std::nullopt;
    }
    void pick_language(locale::Language language) { world().resource_mut<LanguagePick>()->language = language; }

    template <class Marker>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : engine::Query<Entity, engine::With<Marker>>(world())) out.push_back(e);
        return out;
    }
    template <class Marker>
    Entity one() {
        auto found = all<Marker>();
        EXPECT_EQ(found.size(), 1u) << "entities with the marker";
        return found.empty() ? Entity::null() : found[0];
    }
    // The code boxes in reading order: first group 0, 1, 2, then second group 0, 1, 2.
    std::vector<Entity> code_boxes() {
        std::vector<Entity> out(6, Entity::null());
        for (auto [e, first] : engine::Query<Entity, const CodeInputFirst>(world())) out[first.index] = e;
        for (auto [e, second] : engine::Query<Entity, const CodeInputSecond>(world())) out[3 + second.index] = e;
        return out;
    }

    // Writes a box's value as the widget's editing does (the component counts as changed).
    void set_value(Entity box, std::string_view value) { world().get_mut<TextInput>(box)->set_text(value); }
    template <class Marker>
    void type_value(std::string_view value) {
        for (Entity e : all<Marker>()) set_value(e, value);
    }
    // "_" leaves a box empty: "____7_" fills the fifth.
    void type_code(std::string_view code) {
        const auto boxes = code_boxes();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            set_value(boxes[i], code[i] == '_' ? std::string_view() : code.substr(i, 1));
    }
    // Typed key by key into the focused box through the widget's editing.
    void type_keys(Entity box, std::string_view text) {
        world().insert(box, InputFocused{});
        for (char c : text)
            world().send_event(engine::KeyboardInput{engine::Key::character(std::string(1, c)),
                                                     engine::KeyCode::Unidentified, engine::ButtonState::Pressed,
                                                     false, {}});
        frame();
        world().remove<InputFocused>(box);
    }
    void set_interaction(Entity e, Interaction i) { *world().get_mut<Interaction>(e) = i; }

    std::string text(Entity e) {
        const auto& spans = world().get<engine::ui::Text>(e)->paragraph.spans;
        std::string out;
        for (const auto& span : spans) out += span.text;
        return out;
    }
    Color text_colour(Entity e) { return world().get<engine::ui::Text>(e)->paragraph.spans.at(0).color; }
    Color background(Entity e) { return world().get<engine::ui::BackgroundColor>(e)->color; }
    Entity submit_button() {
        for (auto [e, action] : engine::Query<Entity, const LoginAction>(world()))
            if (action != LoginAction::Back && action != LoginAction::QuickAccess &&
                action != LoginAction::SwitchAccount)
                return e;
        return Entity::null();
    }

    // The requests sent since the last call, by their alternative's index in NetworkRequest.
    std::vector<std::size_t> take_requests() {
        std::vector<std::size_t> out;
        while (auto r = sent->try_recv()) out.push_back(r.value().index());
        return out;
    }
};

inline constexpr std::size_t kCancelRequest = 0;
static_assert(std::is_same_v<std::variant_alternative_t<kCancelRequest, networking::NetworkRequest>,
                             networking::request::Cancel>);

}  // namespace tovik::ui::login::testing
