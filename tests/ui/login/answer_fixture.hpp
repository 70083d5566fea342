#pragma once
// A headless launcher app with the answer handling, the ban notice and the account switch
// registered as the login plug-in registers them: the real states, the localisation, an in-memory
// credential store in a temporary folder, recorded message boxes, and a connection whose request
// channel ends here, so a test reads every request the flow sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/locale/plugin.hpp"
#include "core/session/session_store.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/ecs/query.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"
#include "games/events.hpp"
#include "games/plugin.hpp"
#include "networking/client.hpp"
#include "networking/records.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "states/states.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/login/auth_answers.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/notifications.hpp"

namespace tovik::ui::login::testing {

namespace fs = std::filesystem;
using engine::Entity;
using networking::AuthNetworkResponse;
using networking::NetworkRequest;

struct AnswerApp {
    platform::fake::RecordingMessageBoxes boxes;
    engine::log::Capture log;
    fs::path root = tovik::testing::make_temp_dir("answers");
    std::shared_ptr<platform::fake::MemoryCredentialStore> store =
        std::make_shared<platform::fake::MemoryCredentialStore>();
    std::optional<engine::Receiver<NetworkRequest>> requests;
    engine::App app;

    AnswerApp() {
        app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
        app.add_plugin(locale::LocalePlugin{});
        app.init_resource<LoginFormData>();
        app.init_resource<SessionData>();
        app.init_resource<GameSessions>();
        app.init_resource<ResendCooldown>();
        app.init_resource<NotificationQueue>();
        app.init_resource<UiTheme>();
        SessionStorage storage;
        storage.store = store;
        storage.dirs = {root / "config", root / "share"};
        app.insert_resource(std::move(storage));
        // The client's own connection task ends when its channel is replaced by this one.
        networking::NetworkClient client;
        auto [tx, rx] = engine::channel<NetworkRequest>();
        client.requests = std::move(tx);
        requests.emplace(std::move(rx));
        app.insert_resource(std::move(client));
        app.add_event<AuthNetworkResponse>();
        app.add_event<games::SessionReady>();
        add_answer_systems(app);
        app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Launcher);
        app.update();
    }
    ~AnswerApp() {
        // Boxes still on their way land in this recorder, not in the next test's.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fs::remove_all(root);
    }

    engine::World& world() { return app.world(); }
    LoginFormData& form() { return *world().resource_mut<LoginFormData>(); }
    SessionData& session() { return *world().resource_mut<SessionData>(); }
    SessionBackends backends() { return world().resource<SessionStorage>()->backends(); }

    void enter(LoginState state) {
        world().resource_mut<engine::NextState<LoginState>>()->set(state);
        app.update();
        ASSERT_EQ(current(), state);
    }
    std::optional<LoginState> current() {
        const auto* s = world().resource<engine::State<LoginState>>();
        return s ? std::optional<LoginState>(s->get()) : std::nullopt;
    }
    // The state requested for the next frame, if any.
    std::optional<LoginState> next() { return world().resource<engine::NextState<LoginState>>()->pending(); }

    // Delivers the answers as one frame's events, in order, and runs that frame.
    void answer(std::vector<AuthNetworkResponse> answers) {
        auto* events = world().resource_mut<engine::Events<AuthNetworkResponse>>();
        for (auto& a : answers) events->send(std::move(a));
        app.update();
    }

    // Every request sent since the last call, oldest first.
    std::vector<NetworkRequest> sent() {
        std::vector<NetworkRequest> out;
        while (true) {
            auto r = requests->try_recv();
            if (!r) break;
            out.push_back(std::move(r.value()));
        }
        return out;
    }
    std::size_t cancels(const std::vector<NetworkRequest>& requests_sent) {
        return static_cast<std::size_t>(std::count_if(requests_sent.begin(), requests_sent.end(), [](const auto& r) {
            return std::holds_alternative<networking::request::Cancel>(r);
        }));
    }

    // The boxes shown, once `expected` have arrived and a moment has passed for any further one.
    std::vector<platform::fake::ShownBox> settled_boxes(std::size_t expected) {
        boxes.wait_for(expected);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return boxes.shown();
    }

    std::size_t session_ready_count() { return world().resource<engine::Events<games::SessionReady>>()->next_id(); }
    bool launch_pending() { return world().resource<games::PendingLaunch>() != nullptr; }
    std::optional<std::string> stored_token() {
        auto s = load_session(backends(), kGameKey);
        if (!s) return std::nullopt;
        return std::string(s->refresh_token.view());
    }

    template <class Marker>
    std::size_t count() {
        return engine::Query<Entity, engine::With<Marker>>(world()).count();
    }
    // Every text under the entities carrying Marker, depth first.
    template <class Marker>
    std::vector<std::string> texts_under() {
        std::vector<std::string> out;
        for (Entity e : engine::Query<Entity, engine::With<Marker>>(world())) collect(e, out);
        return out;
    }
    void collect(Entity e, std::vector<std::string>& out) {
        if (const auto* t = world().get<engine::ui::Text>(e))
            out.push_back(t->paragraph.spans.empty() ? std::string() : t->paragraph.spans[0].text);
        if (const auto* kids = world().get<engine::Children>(e))
            for (Entity c : *kids) collect(c, out);
    }
};

}  // namespace tovik::ui::login::testing
