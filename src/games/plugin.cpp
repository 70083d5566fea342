#include "games/plugin.hpp"

#include "games/events.hpp"
#include "games/external_watch.hpp"
#include "games/library.hpp"
#include "games/task_systems.hpp"

namespace tovik::games {

void GamesPlugin::build(engine::App& app) {
    app.init_resource<GameLibrary>();
    app.add_event<GameActionRequest>();
    app.add_event<SessionReady>();
    app.add_event<EndSessionAndExit>();
    add_watch_systems(app);
    add_task_systems(app);
}

}  // namespace tovik::games
