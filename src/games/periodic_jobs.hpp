#pragma once
// The game jobs that run without the player: the first manifest fetch (or the development client),
// the installed-apps registration, and the three timers that refresh the manifest, probe the login
// server and notice an installation that disappeared.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "core/config/resources.hpp"
#include "engine/app/alarm.hpp"
#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"

namespace tovik::games {

// A periodic system's own timer: absent until its first run.
struct NextDue {
    std::optional<std::chrono::steady_clock::time_point> at;
};

// The probe's timer and the flag the running probe thread holds set until it ends.
struct StatusProbeTimer {
    std::optional<std::chrono::steady_clock::time_point> at;
    std::shared_ptr<std::atomic<bool>> in_flight = std::make_shared<std::atomic<bool>>(false);
};

// Start-up: in development mode points the game at the local build and fetches nothing; otherwise
// reports a failed launcher swap of the previous run, then starts the manifest fetch.
void start_manifest_fetch(engine::Res<core::LauncherConfig> config, engine::Res<GameTasks> tasks,
                          engine::Res<GameWorkers> workers, engine::ResMut<GameLibrary> library);

// Start-up: refreshes the installed-apps entry of each installed game without a development client.
void register_installed_games(engine::Res<GameLibrary> library, engine::Res<GameWorkers> workers);

// Fetches the manifest again each period while nothing is pending or in progress.
void refresh_manifest_periodically(engine::Res<core::LauncherConfig> config, engine::Res<GameTasks> tasks,
                                   engine::Res<GameWorkers> workers, engine::ResMut<GameLibrary> library,
                                   engine::TimeAlarm time, engine::Res<GameTimings> timings,
                                   engine::Local<NextDue> next);

// Asks the login server each period whether it is in maintenance; one probe at a time.
void poll_server_status(engine::Res<core::ServerConfig> server, engine::Res<GameTasks> tasks,
                        engine::Res<GameWorkers> workers, engine::TimeAlarm time,
                        engine::Res<GameTimings> timings, engine::Local<StatusProbeTimer> timer);

// Reads the installed record again each period and forgets an installation that has gone.
void detect_removed_games(engine::ResMut<GameLibrary> library, engine::TimeAlarm time,
                          engine::Res<GameTimings> timings, engine::Local<NextDue> next);

// Registers the five systems above: two at start-up, three in the update, none with a run condition;
// the three sleep between their due instants while nothing they read changes.
void add_periodic_systems(engine::App& app);

}  // namespace tovik::games
