#pragma once
// A headless app with the launch, the watch of the started client and the end of the session,
// around the real stand-in client installed into a private game folder. The launcher's side keeps
// its slots in an in-memory credential store (which a test can make fail) with the file fallback
// in private folders; the stand-in finds no credential store (it is told to find none),
// so what it takes and leaves goes through those same fallback files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/plugin.hpp"
#include "core/session/handoff.hpp"
#include "core/session/session_store.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/ecs/query.hpp"
#include "engine/log/log.hpp"
#include "engine/window/window.hpp"
#include "games/events.hpp"
#include "games/launch.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "games/session_end.hpp"
#include "games/timings.hpp"
#include "networking/client.hpp"
#include "networking/records.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "session/session_data.hpp"
#include "session/storage.hpp"
#include "states/states.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kStandInClient = fs::path(TOVIK_BINARY_DIR) / "ulmora-client.exe";

struct LaunchApp {
    platform::fake::RecordingMessageBoxes boxes;
    engine::log::Capture log;
    tovik::testing::EnvGuard env;
    fs::path root = tovik::testing::make_temp_dir("launch");
    fs::path game_folder;
    fs::path record_file = root / "record.txt";
    std::shared_ptr<platform::fake::MemoryCredentialStore> store =
        std::make_shared<platform::fake::MemoryCredentialStore>();
    std::optional<engine::Receiver<networking::NetworkRequest>> requests;
    engine::ManualClock clock;
    engine::App app;

    LaunchApp() {
        // The game folder below the test's own folder, on either system.
        env.set("XDG_DATA_HOME", (root / "share").string().c_str());
        env.set("SystemDrive", root.string().c_str());
        env.set("TOVIK_STAND_IN_FILES_ONLY", (root / "share").string().c_str());
        env.set("TOVIK_STAND_IN_RECORD", record_file.string().c_str());
        for (const char* name : {"TOVIK_STAND_IN_RETURN_TOKEN", "TOVIK_STAND_IN_BAN", "TOVIK_STAND_IN_WAIT",
                                 "TOVIK_STAND_IN_SIGNAL", "TOVIK_STAND_IN_EXIT"})
            env.set(name, nullptr);
        // What a launcher started from a build of the client's tree would carry along.
        env.set(std::string(kPackageDirVariable), "/elsewhere/source");
        game_folder = core::default_game_install_dir();
        fs::create_directories(game_folder);

        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
        app.add_plugin(locale::LocalePlugin{});
        app.init_resource<session::SessionData>();
        app.init_resource<session::GameSessions>();
        app.init_resource<GameLibrary>();
        app.init_resource<GameTimings>();
        app.insert_resource(core::ServerConfig{"login.test", 5123});
        session::SessionStorage storage;
        storage.store = store;
        storage.dirs = {root / "config", root / "share"};
        storage.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000)); };
        app.insert_resource(std::move(storage));
        // The client's own connection task ends when its channel is replaced by this one.
        networking::NetworkClient client;
        auto [tx, rx] = engine::channel<networking::NetworkRequest>();
        client.requests = std::move(tx);
        requests.emplace(std::move(rx));
        app.insert_resource(std::move(client));
        app.add_event<SessionReady>();
        app.add_event<EndSessionAndExit>();
        app.add_event<core::tray::HideToTray>();
        app.add_event<core::tray::ShowLauncher>();
        app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        add_launch_systems(app);
        app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Launcher);
        app.update();
    }

    ~LaunchApp() {
        // A client a test left running must not hold the client's mutex for the next one.
        if (auto& held = library().game_entry_mut(GameId::ulmora()).client_process) {
            (void)held->terminate();
            (void)held->wait();
        }
        std::this_thread::sleep_for(20ms);  // boxes on their way land in this recorder
        fs::remove_all(root);
    }

    engine::World& world() { return app.world(); }
    GameLibrary& library() { return *world().resource_mut<GameLibrary>(); }
    GameEntry& entry() { return library().game_entry_mut(GameId::ulmora()); }
    session::SessionData& session() { return *world().resource_mut<session::SessionData>(); }
    SessionBackends backends() { return world().resource<session::SessionStorage>()->backends(); }

    // The stand-in as the game's installed executable.
    void install_client() {
        fs::copy_file(kStandInClient, game_folder / "ulmora-client.exe", fs::copy_options::overwrite_existing);
        entry().installed = InstalledInfo{"1.0.0", "ulmora-client.exe", 1'700'000'000, "x64"};
        library().checking = false;  // a manifest without the game came: an installed game is Ready
    }
    void sign_in(bool persistent = false) {
        auto& s = session();
        s.refresh_token = base::SecretString("token-1");
        s.nickname = "Nick";
        s.player_id = 42;
        s.status = "player";
        s.persistent = persistent;
    }
    // A Play press whose session check came back good.
    void play() {
        world().insert_resource(PendingLaunch{});
        world().resource_mut<engine::Events<SessionReady>>()->send(SessionReady{});
        app.update();
    }
    void end_session(int requests_sent = 1) {
        for (int i = 0; i < requests_sent; ++i)
            world().resource_mut<engine::Events<EndSessionAndExit>>()->send(EndSessionAndExit{});
        app.update();
    }

    // The client the watch holds, read without marking the library.
    const platform::ChildProcess* running_client() {
        const auto& held = world().resource<GameLibrary>()->game_entry(GameId::ulmora()).client_process;
        return held ? &*held : nullptr;
    }
    // A frame 16 ms of the frame clock after the last.
    void frame() {
        clock.advance(16ms);
        app.update();
    }
    // Runs frames until the watch has seen the client end; false after a few seconds. The frame
    // clock moves with the waiting, as it does between the launcher's own frames.
    bool run_until_client_gone() {
        for (int i = 0; i < 1000; ++i) {
            // Read without marking the library: a write would wake the watch by itself.
            if (!running_client()) return true;
            std::this_thread::sleep_for(10ms);
            clock.advance(10ms);
            app.update();
        }
        return false;
    }
    // Waits until the stand-in has written down what it saw, then reads it.
    std::map<std::string, std::string> record() {
        for (int i = 0; i < 1000 && !fs::exists(record_file); ++i) std::this_thread::sleep_for(10ms);
        std::map<std::string, std::string> seen;
        std::ifstream in(record_file);
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return seen;
    }

    fs::path slot_file(std::string_view slot_key) { return *handoff_file_path(backends().dirs, slot_key); }
    bool slot_present(std::string_view slot_key) { return store->has(slot_key) || fs::exists(slot_file(slot_key)); }

    template <class E>
    std::size_t sent_count() {
        return world().resource<engine::Events<E>>()->next_id();
    }
    bool window_visible() {
        return engine::Query<engine::Window, engine::With<engine::PrimaryWindow>>(world()).single()->get().visible;
    }
    std::vector<networking::request::Logout> logouts() {
        std::vector<networking::request::Logout> out;
        while (true) {
            auto r = requests->try_recv();
            if (!r) break;
            if (auto* logout = std::get_if<networking::request::Logout>(&r.value())) out.push_back(std::move(*logout));
        }
        return out;
    }
    bool logged(engine::log::Level level, const std::string& text) {
        for (const auto& line : log.lines())
            if (line.level == level && line.text == text) return true;
        return false;
    }
};

}  // namespace tovik::games::testing
