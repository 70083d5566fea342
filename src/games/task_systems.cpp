#include "games/task_systems.hpp"

#include "games/actions.hpp"
#include "games/jobs.hpp"
#include "games/task_results.hpp"

namespace tovik::games {

void add_task_systems(engine::App& app) {
    // Both systems start their workers through it; the launcher's bodies unless one was put in.
    app.init_resource<GameWorkers>();
    app.add_systems(engine::Update, engine::system(poll_game_tasks).when_inputs_change(),
                    engine::system(handle_game_actions).when_inputs_change());
}

}  // namespace tovik::games
