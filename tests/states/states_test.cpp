/*
 * Steps an engine app and checks the order in which states are entered around startup and update.
 * Small systems append to one shared list as they run, and the fixture registers them before the
 * first step. A test then steps the app, takes the list and compares it whole, so an extra,
 * missing or misplaced entry fails. Entering Loading itself requests Launcher, so booting needs no
 * push from the test.
 */
#include "states/states.hpp"

#include "engine/app/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using tovik::AppState;
using tovik::LoginState;

struct Trace {
    std::vector<std::string> items;
};

// The state is a template argument of type `auto`, so one definition yields a plain function for
// values of either state enum.
template <auto V>
void entered(ResMut<Trace> t) {
    t->items.push_back("enter " + std::string(tovik::state_name(V)));
}

void startup_system(ResMut<Trace> t) { t->items.push_back("startup"); }
void update_system(ResMut<Trace> t) { t->items.push_back("update"); }

// Stands in for the initial load: on entering Loading it asks for the launcher state.
void request_launcher(ResMut<Trace> t, ResMut<NextState<AppState>> next) {
    t->items.push_back("enter Loading");
    // This only files a request; the change waits for the next step, which is why "startup" is
    // recorded before "enter Launcher".
    next->set(AppState::Launcher);
}

struct Launcher {
    App app;
    Launcher() {
        app.add_plugin(StateSupportPlugin()).add_plugin(tovik::StatesPlugin());
        app.init_resource<Trace>();
        app.add_systems(OnEnter(AppState::Loading), request_launcher);
        app.add_systems(OnEnter(AppState::Launcher), entered<AppState::Launcher>);
        app.add_systems(OnEnter(LoginState::EmailInput), entered<LoginState::EmailInput>);
        app.add_systems(OnEnter(LoginState::AwaitingCode), entered<LoginState::AwaitingCode>);
        app.add_systems(OnEnter(LoginState::LoggedIn), entered<LoginState::LoggedIn>);
        app.add_systems(Startup, startup_system);
        app.add_systems(Update, update_system);
    }
    // Empties the list as it returns it, so each check sees only what ran since the previous take.
    std::vector<std::string> take() { return std::exchange(app.world().resource_mut<Trace>()->items, {}); }
    const State<LoginState>* login() { return app.world().resource<State<LoginState>>(); }
};

TEST(States, boot_enters_loading_before_startup_then_launcher_and_email_input_before_the_first_update) {
    Launcher l;
    l.app.startup();
    EXPECT_EQ(l.take(), (std::vector<std::string>{"enter Loading", "startup"}));
    EXPECT_EQ(l.login(), nullptr) << "the sub-state does not exist while loading";

    l.app.update();
    EXPECT_EQ(l.take(), (std::vector<std::string>{"enter Launcher", "enter EmailInput", "update"}));
    ASSERT_NE(l.login(), nullptr);
    EXPECT_EQ(l.login()->get(), LoginState::EmailInput);
    EXPECT_EQ(l.app.world().resource<State<AppState>>()->get(), AppState::Launcher);
}

TEST(States, requests_take_effect_in_the_next_step_and_the_last_one_wins) {
    Launcher l;
    l.app.update();
    // Drops the entries of the boot, which are not under test here.
    l.take();
    auto& next = *l.app.world().resource_mut<NextState<LoginState>>();
    next.set(LoginState::LoggedIn);
    // Replaces the request for LoggedIn before any step has applied it, so that state is never
    // entered.
    next.set(LoginState::AwaitingCode);
    l.app.update();
    EXPECT_EQ(l.take(), (std::vector<std::string>{"enter AwaitingCode", "update"}));

    // Asking for the value it already holds rebuilds nothing.
    l.app.world().resource_mut<NextState<LoginState>>()->set(LoginState::AwaitingCode);
    l.app.update();
    EXPECT_EQ(l.take(), (std::vector<std::string>{"update"}));

    l.app.world().resource_mut<NextState<LoginState>>()->set(LoginState::EmailInput);
    l.app.update();
    EXPECT_EQ(l.take(), (std::vector<std::string>{"enter EmailInput", "update"}));
}

// The names match the enumerators letter for letter; the traces above are built from them too.
TEST(States, print_their_names) {
    EXPECT_EQ(tovik::state_name(LoginState::ResetPassword), "ResetPassword");
    EXPECT_EQ(tovik::state_name(AppState::Launcher), "Launcher");
    EXPECT_EQ(tovik::state_name(LoginState::CreatePassword), "CreatePassword");
}

}  // namespace
