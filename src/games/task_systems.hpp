#pragma once
// Registers the task results and the game actions.
#include "engine/app/app.hpp"

namespace tovik::games {

// Both in the update schedule, in every frame and every application state.
void add_task_systems(engine::App& app);

}  // namespace tovik::games
