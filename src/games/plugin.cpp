#include "games/plugin.hpp"

#include "games/events.hpp"
#include "games/launch.hpp"
#include "games/external_watch.hpp"
#include "games/library.hpp"

namespace tovik::games {

void GamesPlugin::build(engine::App& app) {
    app.init_resource<GameLibrary>();
    app.add_event<GameActionRequest>();
    app.add_event<SessionReady>();
    app.add_event<EndSessionAndExit>();
    add_launch_systems(app);
    add_watch_systems(app);
}

}  // namespace tovik::games
