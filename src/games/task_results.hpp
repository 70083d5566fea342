#pragma once
// Applies what the game side's worker threads report to the game library, once per frame.
#include "engine/app/exit.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/resource.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"

namespace tovik::games {

// Drains the game-task channel and applies every message in arrival order. A staged launcher
// update ends the application after this frame, so that the swap script can replace it.
void poll_game_tasks(engine::Res<GameTasks> tasks, engine::ResMut<GameLibrary> library,
                     engine::Res<GameWorkers> workers, engine::EventWriter<engine::AppExit> exit);

}  // namespace tovik::games
