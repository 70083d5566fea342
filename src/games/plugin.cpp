#include "games/plugin.hpp"

#include "games/events.hpp"
#include "games/external_watch.hpp"
#include "games/installed.hpp"
#include "games/jobs.hpp"
#include "games/launch.hpp"
#include "games/library.hpp"
#include "games/periodic_jobs.hpp"
#include "games/task_systems.hpp"
#include "games/timings.hpp"

namespace tovik::games {

void GamesPlugin::build(engine::App& app) {
    engine::World& world = app.world();
    // Built here rather than in a start-up system, so the installed record is read before the
    // first frame; a library or channel put in by a test stays.
    if (!world.has_resource<GameLibrary>()) world.insert_resource(new_game_library());
    if (!world.has_resource<GameTasks>()) world.insert_resource(GameTasks{});
    app.add_event<GameActionRequest>();
    app.add_event<SessionReady>();
    app.add_event<EndSessionAndExit>();
    app.init_resource<ExternalGameWatch>();
    app.init_resource<GameWorkers>();
    app.init_resource<GameTimings>();

    add_periodic_systems(app);
    add_launch_systems(app);
    add_watch_systems(app);
    add_task_systems(app);
}

}  // namespace tovik::games
