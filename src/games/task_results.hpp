#pragma once
// Applies what the game side's worker threads report to the game library, once per frame.
#include "engine/app/exit.hpp"
#include "engine/app/thread_posts.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/resource.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"

namespace tovik::games {

// Drains the game-task channel and applies every message in arrival order. A staged launcher
// update ends the application after this frame, so that the swap script can replace it. Every
// report is a channel send, which wakes it; a frame without one finds the channel empty and writes
// nothing, so between reports it sleeps.
void poll_game_tasks(engine::ThreadPosts, engine::Res<GameTasks> tasks, engine::ResMut<GameLibrary> library,
                     engine::Res<GameWorkers> workers, engine::EventWriter<engine::AppExit> exit);

}  // namespace tovik::games
